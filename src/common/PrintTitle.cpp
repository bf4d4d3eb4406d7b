#include "common/PrintTitle.h"

#include <QStringList>

QString CompanyTitle(const QString& infoLine)
{
    QString s = infoLine;
    QStringList kept; // system names the line starts with: the shorter names inside them stay too
    for (const char* word : {"生产管理系统", "进销存管理系统", "进销存系统", "管理系统"}) {
        const QString w = QString::fromUtf8(word);
        bool inKept = false;
        for (const QString& k : kept)
            inKept = inKept || k.contains(w);
        if (inKept)
            continue;
        const qsizetype at = s.indexOf(w);
        if (at > 0)
            s.remove(w);
        else if (at == 0)
            kept << w;
    }
    return s;
}

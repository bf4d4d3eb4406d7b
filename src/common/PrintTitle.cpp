#include "common/PrintTitle.h"

QString CompanyTitle(const QString& infoLine)
{
    QString s = infoLine;
    for (const char* word : {"生产管理系统", "进销存管理系统", "进销存系统", "管理系统"}) {
        const QString w = QString::fromUtf8(word);
        if (s.indexOf(w) > 0)
            s.remove(w);
    }
    return s;
}

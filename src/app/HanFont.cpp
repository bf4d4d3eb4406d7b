/*
 * Finds once which of nine known simplified-Chinese faces are installed, and appends them to a
 * font's family list as fallbacks.
 */
#include "app/HanFont.h"

#include <QFontDatabase>

const QStringList& SimplifiedHanFaces()
{
    static const QStringList faces = [] {
        // Qt's font database needs the application object, so the first call must come after that
        // exists.
        const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        QStringList found;
        for (const char* name : {"Noto Sans CJK SC", "Source Han Sans SC", "Source Han Sans CN", "WenQuanYi Micro Hei",
                                 "WenQuanYi Zen Hei", "Noto Serif CJK SC", "Microsoft YaHei", "SimHei", "SimSun"})
            if (installed.contains(QString::fromLatin1(name)))
                found << QString::fromLatin1(name);
        return found;
    }();
    return faces;
}

QFont WithSimplifiedHan(QFont font)
{
    if (SimplifiedHanFaces().isEmpty())
        return font;
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    for (const QString& face : SimplifiedHanFaces())
        if (!families.contains(face))
            families << face;
    // setFamilies replaces the whole list; the font's own family must stay first to remain
    // preferred.
    font.setFamilies(families);
    return font;
}

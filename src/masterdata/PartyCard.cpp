/*
 * Supplies the captions of the new-party card and the text file behind them. The file has one line
 * per table field, while the card shows fewer rows, so Labels maps file lines to card rows and
 * lets a file line win over the built-in caption. DefaultLines, the maps in Labels and VisibleRows
 * describe the same layout and have to change together.
 */
#include "masterdata/PartyCard.h"

#include "core/TextFile.h"

#include <QFile>

namespace PartyCard {

namespace {

QStringList Split(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char('|'));
}

} // namespace

QStringList DefaultLines(const QString& mode)
{
    if (mode == QStringLiteral("客户"))
        return Split("客户编码(勿改)|客户类别|客户名|性别(勿改)|拼音码(勿改)|单位|职务|电话|地址|车号|车型|网址|其他|备注");
    if (mode == QStringLiteral("供应商"))
        return Split("供应商编码(勿改)|供应商类别|供应商|电话|地址|联系人|职务|网址|备注");
    return {};
}

// The folder is joined without a separator, so appDir has to end with one.
QString LabelFilePath(const QString& appDir, const QString& mode)
{
    return appDir + mode + QStringLiteral("显示字段.txt");
}

QStringList Labels(const QString& mode, const QStringList& fileLines)
{
    QStringList labels = Split("客户类别|客户名|单位|职务|电话|地址|车号|车型|网址|其他|备注");
    // label row of each file line (line numbers from 0); -1 skips the line
    QVector<int> rowOfLine;
    if (mode == QStringLiteral("供应商")) {
        const QStringList builtIn = Split("供应商类别|供应商|电话|地址|联系人|职务|网址|备注");
        for (int i = 0; i < builtIn.size(); ++i)
            labels[i] = builtIn[i];
        rowOfLine = {-1, 0, 1, 2, 3, 4, 5, 6, 7};
    } else {
        rowOfLine = {-1, 0, 1, -1, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    }
    // A short file leaves the remaining captions built in, extra lines are ignored, and a blank
    // line gives a blank caption.
    for (int i = 0; i < fileLines.size() && i < rowOfLine.size(); ++i)
        if (rowOfLine[i] >= 0)
            labels[rowOfLine[i]] = TextFile::TrimRight(fileLines[i]);
    return labels;
}

int VisibleRows(const QString& mode)
{
    return mode == QStringLiteral("供应商") ? 8 : kRows;
}

bool EnsureLabelFile(const QString& path, const QString& mode)
{
    if (QFile::exists(path))
        return true;
    const QStringList lines = DefaultLines(mode);
    if (lines.isEmpty())
        return TextFile::WriteText(path, QString());
    return TextFile::WriteLines(path, lines, LineEnd::CrCrLf);
}

} // namespace PartyCard

#include "common/GridWorkbook.h"

#include "common/Spreadsheet.h"
#include "core/TextFile.h"
#include "core/FileProgram.h"
#include "core/MessageBox.h"
#include "db/ValueText.h"

#include <QDir>

void ShowSavedWorkbook(const QString& path)
{
    const QString saved = QStringLiteral("文件已保存到：") + QDir::toNativeSeparators(path);
    if (!HasFileProgram(path)) {
        AfxMessageBox(saved, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (AfxMessageBox(saved + QStringLiteral("\n是否现在打开？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!OpenWithFileProgram(path))
        AfxMessageBox(QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(path), MB_OK | MB_ICONWARNING);
}

bool WriteGridWorkbook(const QString& path, const std::vector<GridSheet>& sheets, QString* error)
{
    CXlsxWriter out(path);
    int n = 0;
    for (const GridSheet& sheet : sheets) {
        out.AddSheet(QStringLiteral("Sheet%1").arg(++n));
        for (int c = 0; c < sheet.titles.size(); ++c)
            out.WriteText(0, c, sheet.titles[c]);
        int r = 1;
        for (const QStringList& row : sheet.rows) {
            for (int c = 0; c < row.size(); ++c) {
                const QString& text = row[c];
                if (text.isEmpty())
                    continue;
                if (!sheet.IsTextColumn(c) && CXlsxWriter::IsPlainNumber(text))
                    out.WriteNumber(r, c, ValueText::ReadStored(text).value_or(0.0));
                else
                    out.WriteText(r, c, text);
            }
            ++r;
        }
    }
    if (!out.Close()) {
        if (error)
            *error = QStringLiteral("Cannot   start   Excel.");
        return false;
    }
    return true;
}

QStringList StoredTexts(const QStringList& row, const QHash<QString, QStringList>& stored)
{
    const auto kept = stored.constFind(row.value(1));
    if (kept == stored.constEnd())
        return row;
    QStringList out = row;
    for (int c = 2; c < out.size() && c < kept->size(); ++c)
        if (out[c] == TextFile::TrimTrailingBlanks(kept->at(c)))
            out[c] = kept->at(c);
    return out;
}

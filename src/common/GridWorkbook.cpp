/*
 * Writes grids to an .xlsx workbook, directly or as a job beside the window, and tells the user
 * where it was saved. Both forms of WriteGridWorkbook end in the one taking GridSheetRows, which
 * asks for a row at a time. ExportWorkbookBesideWindow gathers and writes on the job's thread,
 * then looks up the program that opens the file, so that ShowSavedWorkbook need not wait for it. A
 * failed write returns false with a text, while a stop leaves the writer as an exception.
 */
#include "common/GridWorkbook.h"

#include "common/JobWindow.h"
#include "common/OutputFailure.h"
#include "common/Spreadsheet.h"
#include "core/LongJob.h"
#include "core/TextFile.h"
#include "core/FileProgram.h"
#include "core/MessageBox.h"
#include "db/ValueText.h"

#include <QApplication>
#include <QDir>

void ShowSavedWorkbook(const QString& path, int rowsOfThePress)
{
    QString saved = QStringLiteral("文件已保存到：") + QDir::toNativeSeparators(path);
    // 0 is a real count and is told too; only a negative number leaves the sentence out.
    if (rowsOfThePress >= 0)
        saved += QStringLiteral("\n导出的是按下“EXCEL”时表中已有的%1行；表中的行还在读取，之后读到的行没有导出。")
                     .arg(rowsOfThePress);
    // the desktop may take seconds to answer: asked beside the window
    if (!FileProgramKnown(path))
        RunBesideWindow(QApplication::activeWindow(), QStringLiteral("EXCEL"), [&](CJobProgress& job) {
            job.SetStage(QStringLiteral("正在查找打开文件的程序"));
            job.SetStoppable(false);
            LearnFileProgram(path);
        });
    // Asked only after the lookup above, which has made the answer known by then or has tried to.
    if (!HasFileProgram(path)) {
        AfxMessageBox(saved, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (AfxMessageBox(saved + QStringLiteral("\n是否现在打开？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!OpenWithFileProgram(path))
        AfxMessageBox(QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(path), MB_OK | MB_ICONWARNING);
}

QString SheetTooLongText(qint64 rows)
{
    return QStringLiteral("要导出的表有%1行，一张Excel工作表最多只能有%2行(连同标题行)，没有导出。请缩小查询的范围后再导出。")
        .arg(rows)
        .arg(kMaxSheetRows);
}

bool WriteGridWorkbook(const QString& path, const std::vector<GridSheetRows>& sheets, QString* error,
                       CJobProgress* job)
{
    qint64 total = 0, done = 0;
    // The sheets are checked in a pass of their own, before the writer exists. With the title row
    // counted, 1048575 rows fit and 1048576 are refused; the sum is made in 64 bits, so the
    // largest int cannot overflow.
    for (const GridSheetRows& sheet : sheets) {
        // told before a row is written, not after the whole sheet
        if (qint64(sheet.count) + 1 > kMaxSheetRows) {
            if (error)
                *error = SheetTooLongText(sheet.count);
            return false;
        }
        total += sheet.count;
    }
    if (job)
        job->SetStage(QStringLiteral("正在写Excel文件"), total);
    // row after row: the library keeps no more than a row in memory
    CXlsxWriter out(path, CXlsxWriter::Order::RowByRow);
    int n = 0;
    for (const GridSheetRows& sheet : sheets) {
        out.AddSheet(QStringLiteral("Sheet%1").arg(++n));
        for (size_t c = 0; c < sheet.widths.size(); ++c)
            if (sheet.widths[c] > 0)
                out.SetColumnWidth(int(c), sheet.widths[c]);
        for (int c = 0; c < sheet.titles.size(); ++c)
            out.WriteText(0, c, sheet.titles[c]);
        for (int i = 0; i < sheet.count; ++i) {
            // A stop is noticed at rows 0, 512, 1024 and so on, which keeps the check cheap; row 0
            // also catches a stop asked while the lists were gathered. Progress runs across
            // sheets: after a first sheet of 300 rows the second begins at 300.
            if (job && i % 512 == 0) {
                job->ThrowIfStopAsked();
                job->SetProgress(done + i, total);
            }
            const QStringList row = sheet.row(i);
            for (int c = 0; c < row.size(); ++c) {
                const QString& text = row[c];
                if (text.isEmpty())
                    continue;
                // The order of the tests matters: a text column is ruled out first, then a plain
                // number is taken, and only what remains may become a date. Row i goes to sheet
                // row i + 1, below the titles.
                if (!sheet.IsTextColumn(c) && CXlsxWriter::IsPlainNumber(text))
                    out.WriteNumber(i + 1, c, ValueText::ReadStored(text).value_or(0.0));
                else if (!sheet.IsTextColumn(c) && sheet.dateCells)
                    out.WriteCellText(i + 1, c, text);
                else
                    out.WriteText(i + 1, c, text);
            }
        }
        done += sheet.count;
    }
    if (job) {
        // The last point to stop, for a request made after the loop's last check: with 1000 rows,
        // one made after row 512 is caught here.
        job->ThrowIfStopAsked();
        job->SetProgress(total, total);
        // the file is made and takes the old one's place: no stop from here on
        job->SetStoppable(false);
    }
    QString why;
    if (!out.Close(&why)) {
        if (error)
            *error = WriteFailureText(OutputKind::Workbook, why);
        return false;
    }
    return true;
}

bool WriteGridWorkbook(const QString& path, const std::vector<GridSheet>& sheets, QString* error, CJobProgress* job)
{
    std::vector<GridSheetRows> rows;
    rows.reserve(sheets.size());
    // The reader refers to the caller's sheet instead of copying its rows, which holds because the
    // writing ends before this function returns. The members not given keep their defaults, so no
    // date cells are made.
    for (const GridSheet& sheet : sheets)
        rows.push_back({sheet.titles, int(sheet.rows.size()), [&sheet](int i) { return sheet.rows[size_t(i)]; },
                        sheet.textColumns});
    return WriteGridWorkbook(path, rows, error, job);
}

bool ExportWorkbookBesideWindow(QWidget* parent, const QString& path,
                                const std::function<std::vector<GridSheetRows>()>& gather, QString* failure)
{
    QString error;
    bool written = false;
    // The job sets error and written by reference; they are read only after RunBesideWindow
    // returns, when the job has ended.
    const JobOutcome out = RunBesideWindow(parent, QStringLiteral("EXCEL"), [&](CJobProgress& job) {
        job.SetStage(QStringLiteral("正在读取列表"));
        const std::vector<GridSheetRows> sheets = gather();
        written = WriteGridWorkbook(path, sheets, &error, &job);
        if (written) {
            job.SetStage(QStringLiteral("正在查找打开文件的程序"));
            LearnFileProgram(path);
        }
    });
    // Both are needed: a job can end normally with the write refused, or be cut short after the
    // file was written.
    if (written && out.Done())
        return true;
    if (failure)
        *failure = OutputFailureText(OutputKind::Workbook, out, written, error);
    return false;
}

bool ExportWorkbookBesideWindow(QWidget* parent, const QString& path,
                                const std::function<std::vector<GridSheetRows>()>& gather)
{
    QString error;
    if (ExportWorkbookBesideWindow(parent, path, gather, &error))
        return true;
    // A stopped export leaves the reason empty, so nothing is shown.
    if (!error.isEmpty())
        AfxMessageBox(error);
    return false;
}

QStringList StoredTexts(const QStringList& row, const QHash<QString, QStringList>& stored)
{
    // A row too short to have a key looks up the empty text and is normally returned unchanged.
    const auto kept = stored.constFind(row.value(1));
    if (kept == stored.constEnd())
        return row;
    QStringList out = row;
    // Columns 0 and 1 stay as they are, and the shorter list ends the loop. With "AB  " stored, a
    // cell "AB" becomes "AB  ", while "AC" stays.
    for (int c = 2; c < out.size() && c < kept->size(); ++c)
        if (out[c] == TextFile::TrimTrailingBlanks(kept->at(c)))
            out[c] = kept->at(c);
    return out;
}

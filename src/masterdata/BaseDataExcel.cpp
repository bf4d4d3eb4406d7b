/*
 * Moves party tables between a CBaseDataSheet and a workbook. Both Export forms end in the one
 * that asks a callback for each cell, so a caller can feed rows that are not held in the sheet.
 * Import maps the heading row to table fields once, then finds or adds a party for each following
 * row inside a single unit of work, with CImportKeys as the index of known parties. Both
 * directions poll the optional job for a stop and close that door just before their final step,
 * Close or Commit.
 */
#include "masterdata/BaseDataExcel.h"

#include "common/Spreadsheet.h"
#include "core/LongJob.h"
#include "core/RecordFields.h"
#include "core/TextFile.h"
#include "db/DbTypes.h"
#include "db/Recordset.h"
#include "masterdata/ImportKeys.h"

namespace BaseDataExcel {

namespace {

constexpr int kImportColumns = 14; // A to N

// Any table other than 客户 is taken as 供应商, so Import suits these two tables only.
QString NameField(const QString& table)
{
    return table == QStringLiteral("客户") ? QStringLiteral("客户名") : QStringLiteral("供应商");
}

// The blanks around a text taken off, as the import compares a stored text with a sheet's cell.
QString TrimBlanks(QString text)
{
    qsizetype first = 0;
    while (first < text.size() && text.at(first) == QLatin1Char(' '))
        ++first;
    return TextFile::TrimTrailingBlanks(text.mid(first));
}

} // namespace

bool Export(const CBaseDataSheet& sheet, const QVector<int>& widths, const QString& path, QString* error,
            CJobProgress* job)
{
    return Export(sheet, sheet.RowCount(), [&sheet](int r, int c) { return sheet.Cell(r, c); }, widths, path, error,
                  job);
}

bool Export(const CBaseDataSheet& sheet, int rows, const std::function<QString(int r, int c)>& cell,
            const QVector<int>& widths, const QString& path, QString* error, CJobProgress* job)
{
    // Holds the grid column behind each workbook column: widths {40, 0, 80, 100} give {2, 3}, so
    // grid column 2 lands in A and 3 in B. Column 0, the row number, is never exported.
    QVector<int> columns;
    for (int c = 1; c < sheet.cols.size(); ++c)
        if (c < widths.size() && widths[c] >= 5)
            columns << c;
    CXlsxWriter out(path, CXlsxWriter::Order::RowByRow);
    if (!out.AddSheet(QStringLiteral("Sheet1"))) {
        if (error)
            *error = QStringLiteral("Cannot   start   Excel.");
        return false;
    }
    if (job)
        job->SetStage(QStringLiteral("正在写Excel文件"), rows);
    for (int k = 0; k < columns.size(); ++k)
        out.SetColumnWidth(k, qMax(4.0, widths[columns[k]] / 7.0));
    for (int k = 0; k < columns.size(); ++k)
        out.WriteText(0, k, sheet.cols[columns[k]].title);
    for (int r = 0; r < rows; ++r) {
        // Polling every 256 rows keeps the cost of the job calls small; a stop leaves by
        // exception, so Close is not reached.
        if (job && r % 256 == 0) {
            job->ThrowIfStopAsked();
            job->SetProgress(r, rows);
        }
        for (int k = 0; k < columns.size(); ++k) {
            const QString text = cell(r, columns[k]);
            if (!text.isEmpty())
                out.WriteColumnText(r + 1, k, text, DbIsTextType(sheet.cols[columns[k]].type));
        }
    }
    if (job) {
        job->SetProgress(rows, rows);
        job->ThrowIfStopAsked();
        job->SetStoppable(false); // the file takes the old one's place
    }
    return out.Close(error);
}

int Import(CDbConnection& conn, const CBaseDataSheet& sheet, const QString& path, QString* message, CJobProgress* job)
{
    if (job)
        job->SetStage(QStringLiteral("正在读取Excel文件"));
    CWorkbook book;
    QString error;
    if (!ReadWorkbook(path, book, &error)) {
        if (message)
            *message = QStringLiteral("打开Excel文件失败!") + (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error);
        return -1;
    }
    const CSheet* data = book.Find(QStringLiteral("sheet1"));
    if (!data) {
        if (message)
            *message = QStringLiteral("打开 ") + QStringLiteral("sheet1") + QStringLiteral(" 失败!");
        return -1;
    }
    const QString table = sheet.table;
    const QString categoryField = BaseData::CategoryField(table);
    const QString nameField = NameField(table);
    QString field[kImportColumns];
    // Where no heading names the category or the name, the lookup falls back to columns A and B.
    int categoryColumn = 0, nameColumn = 1;
    for (int j = 0; j < kImportColumns; ++j) {
        const QString title = CellText(data->Cell(0, j)).trimmed();
        if (title.isEmpty())
            continue;
        for (int c = 1; c < sheet.cols.size(); ++c) {
            if (sheet.cols[c].title != title)
                continue;
            // the key belongs to the table
            if (c > 1)
                field[j] = sheet.cols[c].field;
            // Recognised by field name, so a column shown under another title still serves the
            // lookup.
            if (sheet.cols[c].field == categoryField)
                categoryColumn = j;
            else if (sheet.cols[c].field == nameField)
                nameColumn = j;
            break;
        }
    }
    CUnitOfWork work(conn);
    CImportKeys parties(conn, table, sheet.KeyField(), {categoryField, nameField}, &TrimBlanks);
    // The heading row is not counted. The size is made signed before the subtraction, so an empty
    // sheet gives -1 and then 0 instead of a huge number.
    const qint64 sheetRows = std::max<qint64>(0, qint64(data->rows.size()) - 1);
    if (job)
        job->SetStage(QStringLiteral("正在导入"), sheetRows);
    int rows = 0;
    for (int r = 1;; ++r) {
        if (job) {
            job->ThrowIfStopAsked(); // the unit of work is undone as the stop leaves it
            job->SetProgress(std::min<qint64>(r - 1, sheetRows), sheetRows);
        }
        QString v[kImportColumns];
        bool any = false;
        for (int j = 0; j < kImportColumns; ++j) {
            v[j] = CellText(data->Cell(r, j)).trimmed();
            any = any || !v[j].isEmpty();
        }
        if (!any)
            break;
        // the party of that category and name; one stored with blanks around its texts (which
        // the sheet's cells lose) is the same party
        const QVariant key = parties.Find({v[categoryColumn], v[nameColumn]});
        const bool added = key.isNull();
        CRecordset rs;
        if (added) {
            // The condition is never true: the recordset brings only the table's fields, ready for
            // AddNew.
            rs.Open(conn, QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table));
            rs.AddNew();
        } else {
            rs.Open(conn, QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(table, sheet.KeyField()), {key});
        }
        for (int j = 0; j < kImportColumns; ++j) {
            // An empty cell writes nothing, so a sheet with a few columns filled in leaves the
            // other fields of a known party alone.
            if (field[j].isEmpty() || v[j].isEmpty())
                continue;
            // a text the record holds already (but for blanks around it) stays as it is
            if (!added && RecordFields::Text(rs, field[j]).trimmed() == v[j])
                continue;
            RecordFields::Write(rs, field[j], v[j]);
        }
        rs.Update();
        if (added) // a later row of the same party finds it by the texts it was stored with
            parties.Add({rs.GetValue(categoryField).toString(), rs.GetValue(nameField).toString()},
                        rs.GetValue(sheet.KeyField()));
        ++rows;
    }
    // From here a stop is no longer taken, so the job cannot report one for rows that were
    // committed.
    if (job)
        job->SetStoppable(false);
    work.Commit();
    // Counts updated and added parties alike, including rows whose texts were all stored already.
    return rows;
}

} // namespace BaseDataExcel

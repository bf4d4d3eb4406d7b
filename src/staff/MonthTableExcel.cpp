/*
 * Moves monthly table rows out to a sheet and back in from one. Export goes through ExportRows,
 * which hands out rows on request, and ExportSheet collects the same rows at once. Import runs in
 * two passes that share ImportRows: CheckImport turns cells into typed values without touching the
 * database, then WriteImport stores them in one unit of work. Import joins the passes with the
 * user's question between them; a caller that runs them apart must keep that order, since
 * WriteImport checks no value itself.
 */
#include "staff/MonthTableExcel.h"

#include "common/GridWorkbook.h"
#include "common/Spreadsheet.h"
#include "core/Gbk.h"
#include "core/LongJob.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"
#include "staff/MonthTableRules.h"

#include <QHash>

#include <algorithm>

namespace MonthTableExcel {

namespace {

// Text fields are treated apart in both directions: export marks their columns as string cells,
// and import keeps their cells untrimmed and checks just the length.
bool IsText(const CDbField& f)
{
    return f.type == adVarWChar || f.type == adWChar || f.type == adLongVarWChar;
}

} // namespace

QString FileName(const QString& table)
{
    return table + T(".xlsx");
}

// Grid column c shows fields[c - 1], with the running number in column 0 and the key in column 1,
// so titles start at column 2. With 6 fields the titles are columns 2 to 6, and mid(2, 5) cuts the
// same five texts from each row.
GridSheetRows ExportRows(const MonthTable::Table& table, int count, std::function<QStringList(int i)> row)
{
    GridSheetRows sheet;
    for (int c = 2; c <= table.Fields(); ++c) {
        sheet.titles << table.titles.value(c);
        sheet.textColumns << IsText(table.fields.value(c - 1)); // the import stores it as it reads
    }
    sheet.count = std::max(0, count);
    const int fields = table.Fields();
    // table.stored is captured by reference, so the table must outlive the returned sheet; the row
    // callback is moved in and owned by it.
    sheet.row = [&stored = table.stored, fields, row = std::move(row)](int i) {
        return StoredTexts(row(i), stored).mid(2, fields - 1);
    };
    return sheet;
}

GridSheet ExportSheet(const MonthTable::Table& table, const QVector<QStringList>& grid)
{
    // The callback refers to the caller's grid, which is fine because the loop below reads all
    // rows before this function returns.
    const GridSheetRows rows = ExportRows(table, int(grid.size()), [&grid](int i) { return grid[i]; });
    GridSheet sheet;
    sheet.titles = rows.titles;
    sheet.textColumns = rows.textColumns;
    for (int i = 0; i < rows.count; ++i)
        sheet.rows.push_back(rows.row(i));
    return sheet;
}

CSaveOutcome CheckImport(const MonthTable::Table& table, const CWorkbook& book, ImportRows* out)
{
    // Cleared first and filled only at the end, so after a refusal the caller holds no
    // half-checked rows.
    out->rows.clear();
    const CSheet* sheet = book.Find(T("sheet1"));
    if (!sheet)
        return CSaveOutcome::Refusal(T("打开 sheet1 失败!"));
    const int n = table.Fields();
    // When two shown rows have the same field 1, the first one keeps the entry and receives the
    // update.
    QHash<QString, qlonglong> keys; // field 1 of the rows shown → the record's key
    for (const QStringList& row : table.rows) {
        const QString natural = row.value(2).trimmed();
        if (!keys.contains(natural))
            keys.insert(natural, row.value(1).trimmed().toLongLong());
    }
    QVector<ImportRows::Row> rows;
    // Row 0 holds the titles, so data starts at row 1.
    for (int r = 1; r < sheet->RowCount(); ++r) {
        bool empty = true;
        for (int c = 0; c < 9 && empty; ++c)
            empty = CellText(sheet->Cell(r, c)).isEmpty();
        // A gap ends the reading: rows below an empty one are not imported.
        if (empty)
            break;
        ImportRows::Row row;
        row.key = keys.value(CellText(sheet->Cell(r, 0)).trimmed(), 0);
        // The sheet has no key column, so field c is read from sheet column c - 1: fields[1] comes
        // from column A.
        for (int c = 1; c < n; ++c) {
            const CDbField& f = table.fields[c];
            QString t = CellText(sheet->Cell(r, c - 1));
            if (ValueText::IsBlank(t) || f.name == T("图片") || f.autoNumber)
                continue; // an empty (or blank) cell leaves the field as it is
            // Indexes count from 0 and the message from 1: r = 1 is reported as row 2, as the user
            // sees it in the workbook.
            const QString where = T("第%1行第%2列：").arg(r + 1).arg(ColumnLetters(c - 1));
            if (IsText(f)) { // stored as it reads, its blanks included
                // The size is compared in GBK bytes, where a Chinese character takes two: a field
                // of size 10 holds five of them. Unlike a grid save, which cuts the text, the
                // import refuses it.
                if (f.definedSize > 0 && Gbk::ByteLength(t) > f.definedSize)
                    return CSaveOutcome::Refusal(where + f.name + T("太长!"), r, f.name);
                row.values.push_back({c, t});
                continue;
            }
            // Numbers and dates are checked and converted here, so the write pass has finished
            // values.
            if (const Values::CValueRefusal refusal = Values::CheckColumn(f, t.trimmed(), -1); refusal)
                return CSaveOutcome::Refusal(where + refusal.message, r, f.name);
            row.values.push_back({c, Values::ColumnValue(f, t.trimmed())});
        }
        rows << row;
    }
    out->rows = std::move(rows);
    return CSaveOutcome::Done();
}

CSaveOutcome WriteImport(CDbConnection& conn, const MonthTable::Table& table, const ImportRows& rows, int* added,
                         CJobProgress* job)
{
    // Zero until the commit has succeeded, so a failed or stopped import never reports added
    // records.
    if (added)
        *added = 0;
    int count = 0;
    try {
        CUnitOfWork unit(conn);
        if (job)
            job->SetStage(T("正在导入"), rows.rows.size());
        qint64 done = 0;
        const QString keyName = table.fields.value(0).name;
        for (const ImportRows::Row& row : rows.rows) {
            if (job) {
                job->ThrowIfStopAsked(); // the unit of work is undone as the stop leaves it
                job->SetProgress(done++, rows.rows.size());
            }
            CRecordset rs;
            if (row.key)
                rs.Open(conn, T("SELECT * FROM ") + table.name + T(" WHERE ") + keyName + T("=?"), {row.key});
            // A row without a key, or whose record has gone since the table was loaded, becomes a
            // new record. The condition 1=0 opens a recordset with the table's columns and no
            // rows, ready for AddNew.
            if (!row.key || rs.IsEOF()) {
                rs.Open(conn, T("SELECT * FROM ") + table.name + T(" where 1=0"));
                rs.AddNew();
                ++count;
            }
            // Fields whose cells were empty are not in values, so an existing record keeps them.
            for (const auto& [index, value] : row.values)
                rs.SetValue(index, value);
            rs.Update();
        }
        // From here a stop is no longer offered, so it cannot arrive while the commit is under
        // way.
        if (job)
            job->SetStoppable(false);
        unit.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    if (added)
        *added = count;
    return CSaveOutcome::Done();
}

CSaveOutcome Import(CDbConnection& conn, const MonthTable::Table& table, const CWorkbook& book, CSaveQuestions& ask,
                    int* added)
{
    if (added)
        *added = 0;
    ImportRows rows;
    // The check comes before the question, so the user is not asked to confirm a workbook that
    // would be refused.
    if (CSaveOutcome checked = CheckImport(table, book, &rows); !checked.Saved())
        return checked;
    if (!ask.Confirm(T("确实要导入吗？")))
        return CSaveOutcome::Stop();
    return WriteImport(conn, table, rows, added);
}

} // namespace MonthTableExcel

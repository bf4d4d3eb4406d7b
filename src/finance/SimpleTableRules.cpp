/*
 * Holds the rules for loading, checking, saving, exporting and importing the six editable tables.
 * Load builds rows whose column 0 is a running number and column 1 the key, together with the
 * untrimmed texts in stored; Save compares an edited grid with those rows by key and writes the
 * differences. Save and Import check all values before opening their unit of work, so a refusal
 * writes nothing. Export and import share a sheet layout that begins with the key.
 */
#include "finance/SimpleTableRules.h"

#include "common/GridWorkbook.h"
#include "common/Spreadsheet.h"
#include "core/Gbk.h"
#include "core/LongJob.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"
#include "db/DbValues.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <optional>

namespace {

const char* const kTables[] = {"月支出", "月报表", "年报表", "固定资产", "售后登计表", "责任部门"};

bool IsNumberType(int type)
{
    return type == adInteger || type == adDouble || type == adSmallInt || type == adSingle || type == adCurrency ||
           type == adBigInt;
}

// Rule W: the value a cell text gives its field; nullopt leaves the field as it is.
std::optional<QVariant> CellValue(const CDbField& f, const QString& cell)
{
    // The size limit counts GBK bytes, not characters. The cut can itself end in a blank, hence
    // the second trim.
    QString t = TextFile::TrimTrailingBlanks(cell);
    if (f.type == adVarWChar && f.definedSize > 0 && Gbk::ByteLength(t) > f.definedSize)
        t = TextFile::TrimTrailingBlanks(Gbk::LeftBytes(t, f.definedSize));
    // An emptied text field is stored as one blank, not as an empty text.
    if (f.type == adVarWChar && t.isEmpty())
        return QVariant(T(" "));
    // A 图片 cell that holds text passes this test by and reaches nullopt, so the field is not
    // overwritten with the text shown in the grid.
    if (!t.isEmpty() && f.name != T("图片"))
        return Values::ColumnValue(f, t);
    // Clearing a number stores 0; clearing a field of the remaining types, such as a date, changes
    // nothing.
    if (IsNumberType(f.type) && t.isEmpty())
        return QVariant(0);
    return std::nullopt;
}

// The checked text of a cell for rule W (the cut text), or the refusal.
Values::CValueRefusal CheckCell(const CDbField& f, const QString& cell, int line)
{
    const QString t = TextFile::TrimTrailingBlanks(cell);
    // These cells are not converted from text by CellValue, so there is nothing to check.
    if (t.isEmpty() || f.name == T("图片"))
        return {};
    return Values::CheckColumn(f, t, line); // a text only for what it cannot be kept with (a NUL)
}

// The value a sheet cell (not blank) gives its field on an import: a text as it reads, its
// blanks included (cut to the field's size), anything else as rule W reads it.
std::optional<QVariant> ImportedValue(const CDbField& f, const QString& cell)
{
    if (!DbIsTextType(f.type) || f.name == T("图片"))
        return CellValue(f, cell);
    // With a size of 4, 收入额 is cut to 收入, as each of these characters takes two GBK bytes.
    if (f.definedSize > 0 && Gbk::ByteLength(cell) > f.definedSize)
        return QVariant(Gbk::LeftBytes(cell, f.definedSize));
    return QVariant(cell);
}

// Trimmed on both sides, so the keys of loaded and edited rows compare equal whatever blanks
// surround them. A row too short to have a key gives an empty text.
QString KeyText(const QStringList& row)
{
    return row.value(1).trimmed();
}

} // namespace

namespace SimpleTable {

bool IsKnownTable(const QString& table)
{
    for (const char* t : kTables)
        if (table == T(t))
            return true;
    return false;
}

bool IsReport(const QString& table)
{
    return table == T("月报表") || table == T("年报表");
}

bool CanChange(const QString& table, int rights)
{
    // Only the asset table asks for a right, the administrator's or the finance one; the other
    // tables are open to any operator.
    if (table != T("固定资产"))
        return true;
    return IsAdministrator(rights) || HasRight(RIGHT_FINANCE, rights);
}

QString PaddedLabel(const QString& label)
{
    // "1日" becomes " 1日". "10日" has three characters and stays, and so does a label already
    // padded, so running this again changes nothing.
    if (label.size() == 2 && label.at(0).isDigit() && (label.at(1) == T("日").at(0) || label.at(1) == T("月").at(0)))
        return T(" ") + label;
    return label;
}

QString ProfitText(const QString& income, const QString& expense, const QString& cost)
{
    // Income 1000, expense 300 and cost 33.33 give 666.67.
    return DbValues::PlainCentsText(Values::Lenient(income) - Values::Lenient(expense) - Values::Lenient(cost));
}

Table Load(CDbConnection& conn, const QString& table, const QString& condition, const QVariantList& params)
{
    // The name is joined into the SQL text below, so only names from the fixed list get through.
    if (!IsKnownTable(table))
        throw CDbException(T("无此表：") + table);
    Table t;
    t.name = table;
    t.fields = conn.Columns(table);
    t.titles << T("序号");
    t.widths << 40;
    for (const CDbField& f : t.fields) {
        t.titles << f.name;
        // Ten pixels per byte, up to 150: a field of size 8 named 日期 (4 bytes) gets 80, one of
        // size 50 gets 150.
        t.widths << 10 * std::min(15, std::max(f.definedSize, Gbk::ByteLength(f.name)));
    }
    // Width 0 hides the key but leaves it in the row, where Save needs it to find the record.
    if (t.widths.size() > 1)
        t.widths[1] = 0;
    for (int c : {6, 7, 8})
        if (c < t.widths.size())
            t.widths[c] = 100;
    // Must follow the loop above, which has just set this column to 100.
    if (IsReport(table) && t.widths.size() > 7)
        t.widths[7] = 500;

    CRecordset rs;
    const QString order = IsReport(table) ? T(" order by 日期") : T(" order by 1");
    // A condition takes the place of the default order instead of being added to it, so it has to
    // bring its own WHERE and any ordering.
    rs.Open(conn, T("SELECT * FROM ") + table + (condition.isEmpty() ? order : condition), params);
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList row;
        row << QString::number(++n);
        // Two versions of each record are built: row, trimmed for the grid and for comparison in
        // Save, and kept, with the trailing blanks, which the export puts out for unchanged cells.
        QStringList kept = row;
        for (int i = 0; i < rs.GetFieldCount(); ++i) {
            const QString text = RecordFields::Text(rs, i);
            const QVariant value = rs.GetValue(i);
            row << TextFile::TrimTrailingBlanks(text);
            // a text as the record holds it, its trailing blanks included
            kept << (value.typeId() == QMetaType::QString ? value.toString() : text);
        }
        t.stored.insert(row.value(1), kept);
        t.rows << row;
    }
    return t;
}

CSaveOutcome PadLabels(CDbConnection& conn, const QString& table)
{
    if (!IsReport(table))
        return CSaveOutcome::Done();
    try {
        CUnitOfWork unit(conn);
        CRecordset rs;
        rs.Open(conn, T("SELECT * FROM ") + table + T(" order by 1"));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const QString label = rs.GetValue(T("日期")).toString();
            const QString padded = PaddedLabel(label);
            // Only labels that change are written, so on later openings the walk normally updates
            // nothing.
            if (padded != label) {
                rs.SetValue(T("日期"), padded);
                rs.Update();
            }
        }
        unit.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

QString DeleteRefusal(const QString& table, int row)
{
    if (row < 1)
        return T("请选择要删除的行！");
    if (row == 1 && table == T("月支出"))
        return T("月支出第一行是合计项，不能删除！");
    return {};
}

CSaveOutcome Save(CDbConnection& conn, const Table& loaded, QVector<QStringList>& grid)
{
    const int n = loaded.Fields();
    // Rows may come in short; padding them makes every column up to n addressable in the steps
    // below.
    for (QStringList& row : grid)
        while (row.size() < n + 1)
            row << QString();
    // computed cells
    if (IsReport(loaded.name)) {
        // The profit is computed from columns 3 to 5 and replaces whatever was typed. This has to
        // come before the totals, which add up column 6 as well.
        for (QStringList& row : grid)
            if (row.size() > 6)
                row[6] = ProfitText(row[3], row[4], row[5]);
        // Load orders a report by 日期, so here the totals row is the last one and is left out of
        // its own sums; WriteReport, reading in first-column order, meets it first.
        if (!grid.isEmpty() && n >= 6) {
            double sums[4] = {0, 0, 0, 0};
            for (int r = 0; r + 1 < grid.size(); ++r)
                for (int i = 0; i < 4; ++i)
                    sums[i] += Values::Lenient(grid[r][3 + i]);
            for (int i = 0; i < 4; ++i)
                grid.last()[3 + i] = DbValues::CentsText(sums[i]);
        }
    } else if (loaded.name == T("月支出") && !grid.isEmpty() && n >= 15) {
        // The first row of 月支出 receives the sums of the rows below it, so anything typed there in
        // these twelve columns is replaced. MonthCost later reads its figure from this row.
        for (int c = 4; c <= 15; ++c) {
            double sum = 0;
            for (int r = 1; r < grid.size(); ++r)
                sum += Values::Lenient(grid[r][c]);
            grid.first()[c] = DbValues::CentsText(sum, 8);
        }
    }

    QHash<QString, int> loadedByKey;
    for (int i = 0; i < loaded.rows.size(); ++i)
        loadedByKey.insert(KeyText(loaded.rows[i]), i);

    // what to write, every value checked first
    struct Write {
        QString key; // empty: a new record
        QVector<std::pair<int, QVariant>> values;
    };
    QVector<Write> writes;
    QSet<QString> kept;
    for (int r = 0; r < grid.size(); ++r) {
        const QString key = KeyText(grid[r]);
        // An empty key, or one that was not loaded, marks a new record; before is then null and
        // all its cells are checked.
        const auto it = key.isEmpty() ? loadedByKey.constEnd() : loadedByKey.constFind(key);
        const QStringList* before = it == loadedByKey.constEnd() ? nullptr : &loaded.rows[*it];
        // Loaded keys that do not get into this set are deleted below.
        if (before)
            kept.insert(key);
        Write w{before ? key : QString(), {}};
        for (int c = 2; c <= n; ++c) {
            const CDbField& f = loaded.fields[c - 1];
            // Skipping unchanged cells keeps trailing blanks that the grid text lacks and leaves
            // alone fields that another workstation may have changed since the load.
            if (before && grid[r][c] == before->value(c))
                continue;
            // Returns before the unit of work opens, so one bad cell keeps the entire grid from
            // being written.
            if (const Values::CValueRefusal refusal = CheckCell(f, grid[r][c], r); refusal)
                return CSaveOutcome::Refusal(refusal.Text(), r, f.name);
            if (const std::optional<QVariant> v = CellValue(f, grid[r][c]))
                w.values.push_back({c - 1, *v});
        }
        // A new row is inserted even if no cell gave a value; a loaded row without changes is left
        // out.
        if (!before || !w.values.isEmpty())
            writes << w;
    }

    try {
        CUnitOfWork unit(conn);
        const QString keyName = loaded.fields.value(0).name;
        // Goes through the records as loaded, so one added by another workstation in the meantime
        // is not deleted for being absent from the grid.
        for (const QStringList& row : loaded.rows)
            if (!kept.contains(KeyText(row)))
                conn.Execute(T("DELETE FROM ") + loaded.name + T(" WHERE ") + keyName + T("=?"),
                             {KeyText(row).toLongLong()});
        for (const Write& w : writes) {
            CRecordset rs;
            if (w.key.isEmpty()) {
                // The condition matches no record: the recordset is opened just to learn the
                // fields for AddNew.
                rs.Open(conn, T("SELECT * FROM ") + loaded.name + T(" where false"));
                rs.AddNew();
            } else {
                rs.Open(conn, T("SELECT * FROM ") + loaded.name + T(" WHERE ") + keyName + T("=?"),
                        {w.key.toLongLong()});
                if (rs.IsEOF())
                    continue; // gone meanwhile
            }
            for (const auto& [index, value] : w.values)
                rs.SetValue(index, value);
            rs.Update();
        }
        unit.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

GridSheetRows ExportSheetRows(const Table& table, int count, std::function<QStringList(int i)> gridRow)
{
    GridSheetRows sheet;
    for (int c = 1; c <= table.Fields(); ++c) {
        sheet.titles << table.titles.value(c);
        sheet.textColumns << DbIsTextType(table.fields.value(c - 1).type);
    }
    sheet.count = count;
    // an unchanged cell goes out as the record holds it
    sheet.row = [stored = table.stored, n = table.Fields(), gridRow = std::move(gridRow)](int i) {
        // The full row goes to StoredTexts, key included; the cut then removes the running number.
        // The key thus lands in sheet column 0, where Import looks for it.
        return StoredTexts(gridRow(i), stored).mid(1, n);
    };
    return sheet;
}

GridSheet ExportSheet(const Table& table, const QVector<QStringList>& grid)
{
    // The callback refers to the caller's grid, which is fine here because all rows are fetched
    // before this function returns.
    const GridSheetRows rows = ExportSheetRows(table, int(grid.size()), [&grid](int i) { return grid.at(i); });
    GridSheet sheet;
    sheet.titles = rows.titles;
    sheet.textColumns = rows.textColumns;
    for (int i = 0; i < rows.count; ++i)
        sheet.rows.push_back(rows.row(i));
    return sheet;
}

CSaveOutcome Import(CDbConnection& conn, const Table& table, const CWorkbook& book, CJobProgress* job)
{
    const CSheet* sheet = book.Find(T("sheet1"));
    if (!sheet)
        return CSaveOutcome::Refusal(T("打开 sheet1 失败!"));
    const int n = table.Fields();
    struct Row {
        QString key;
        QVector<std::pair<int, QVariant>> values;
    };
    QVector<Row> rows;
    // Sheet row 0 holds the titles. The first row whose first nine cells are all empty ends the
    // reading, so anything below a gap is not imported.
    for (int r = 1; r < sheet->RowCount(); ++r) {
        bool empty = true;
        for (int c = 0; c < 9; ++c)
            if (!CellText(sheet->Cell(r, c)).isEmpty())
                empty = false;
        if (empty)
            break;
        // Counts as the spreadsheet does, from 1: r = 1, the first data row, is reported as 第2行.
        const QString rowName = T("第%1行：").arg(r + 1);
        Row row;
        row.key = CellText(sheet->Cell(r, 0)).trimmed();
        // An empty key is allowed and means a new record; any other must be an integer, which the
        // query below relies on when it dereferences the value.
        if (!row.key.isEmpty() && !ValueText::ReadStoredInteger(row.key))
            return CSaveOutcome::Refusal(rowName + T("编号:%1不是整数!").arg(row.key), r);
        for (int c = 2; c <= n; ++c) {
            const CDbField& f = table.fields[c - 1];
            // The sheet has no running number, so its column c - 1 matches grid column c and field
            // c - 1.
            const QString t = CellText(sheet->Cell(r, c - 1));
            if (ValueText::IsBlank(t) || f.name == T("图片"))
                continue; // an empty (or blank) cell leaves the field as it is
            if (const Values::CValueRefusal refusal = CheckCell(f, t, -1); refusal)
                return CSaveOutcome::Refusal(rowName + refusal.message, r, f.name);
            if (const std::optional<QVariant> v = ImportedValue(f, t))
                row.values.push_back({c - 1, *v});
        }
        rows << row;
    }
    try {
        CUnitOfWork unit(conn);
        const QString keyName = table.fields.value(0).name;
        if (job)
            job->SetStage(T("正在导入"), rows.size());
        qint64 done = 0;
        for (const Row& row : rows) {
            if (job) {
                job->ThrowIfStopAsked(); // the unit of work is undone as the stop leaves it
                job->SetProgress(done++);
            }
            CRecordset rs;
            if (!row.key.isEmpty())
                rs.Open(conn, T("SELECT * FROM ") + table.name + T(" WHERE ") + keyName + T("=?"),
                        {*ValueText::ReadStoredInteger(row.key)});
            // The empty key is tested first, as rs has not been opened in that case. A key that is
            // not found also leads to a new record, and the sheet's key is not written to it,
            // because the values start at the second field.
            if (row.key.isEmpty() || rs.IsEOF()) {
                rs.Open(conn, T("SELECT * FROM ") + table.name + T(" where false"));
                rs.AddNew();
            }
            for (const auto& [index, value] : row.values)
                rs.SetValue(index, value);
            rs.Update();
        }
        // From here on a stop is no longer offered, so it cannot come between the last row and the
        // commit.
        if (job)
            job->SetStoppable(false);
        unit.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

} // namespace SimpleTable

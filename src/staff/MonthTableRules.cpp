/*
 * Loads, saves, deletes and clears the monthly tables, with the mode derived from the table's name
 * steering the query, layout and totals. Load returns a Table that serves as the snapshot of what
 * was shown; Save compares the edited grid with it to find the changes and to notice records
 * altered by others. A grid row has the running number in column 0, the key in column 1 and
 * fields[c - 1] in column c, and much of the index arithmetic rests on that. Database changes run
 * in a unit of work, and expected failures come back as a CSaveOutcome.
 */
#include "staff/MonthTableRules.h"

#include "core/Gbk.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"
#include "staff/HrRules.h"
#include "staff/PlanRules.h"
#include "staff/SalesStatRules.h"
#include "db/DbValues.h"

#include <QHash>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace MonthTable {

namespace {

struct ModeName {
    Mode mode;
    const char* table;
};
// The names must match the database tables exactly, because ModeOf compares them and the queries
// use the same text as the table name.
const ModeName kModes[] = {{Mode::Attendance, "员工考勤表"}, {Mode::Overtime, "员工加班表"},
                           {Mode::Payroll, "员工工资表"},    {Mode::DayPlan, "生产计划表"},
                           {Mode::MonthPlan, "生产计划月表"}, {Mode::Sales, "产品类别月销售统计"}};

// For these types an empty cell is stored as 0, a zero is shown as an empty cell, and changes are
// judged by value instead of by text.
bool IsNumberType(int type)
{
    return type == adInteger || type == adDouble || type == adSmallInt || type == adSingle || type == adCurrency ||
           type == adBigInt || type == 131;
}

// Column 1 holds the record's key; it is empty in a row that has not been saved yet.
QString KeyText(const QStringList& row)
{
    return row.value(1).trimmed();
}

// The condition of the rows shown, without ORDER BY.
Query Where(const QString& table, const QString& categoryPath)
{
    // No category chosen means no condition, so the whole table is taken.
    if (categoryPath.isEmpty())
        return {};
    // The path travels as a parameter, and the escape character must stay the one LikePrefix puts
    // before wildcards.
    return {T(" where (") + CategoryField(ModeOf(table)) + T(" LIKE ? ESCAPE '!')"), {LikePrefix(categoryPath)}};
}

// The value a cell gives its field: numbers and dates through the one reader, texts cut to
// the field's size on whole characters; an empty number is 0, an empty text stays empty.
QVariant FieldValue(const CDbField& f, const QString& cell)
{
    QString t = TextFile::TrimTrailingBlanks(cell);
    if (IsNumberType(f.type))
        return t.trimmed().isEmpty() ? QVariant(0) : Values::ColumnValue(f, t.trimmed());
    // An empty date becomes a null value, as there is no date that could stand for zero.
    if (f.type == adDate)
        return t.trimmed().isEmpty() ? QVariant() : Values::ColumnValue(f, t.trimmed());
    if (f.definedSize > 0 && Gbk::ByteLength(t) > f.definedSize)
        t = Gbk::LeftBytes(t, f.definedSize);
    return t;
}

// Only numbers and dates can be refused. A text that is too long passes here, since FieldValue
// cuts it to size.
Values::CValueRefusal CheckCell(const CDbField& f, const QString& cell, int line)
{
    const QString t = cell.trimmed();
    if (t.isEmpty() || (!IsNumberType(f.type) && f.type != adDate))
        return {};
    Values::CValueRefusal refusal = Values::CheckColumn(f, t, line);
    // a number only larger than its field holds has no illegal character: say what it has
    if (refusal && IsNumberType(f.type) && ValueText::ReadDecimal(t).status == ValueText::NumberStatus::Ok)
        refusal.message = f.name + T(":") + ValueText::Quoted(t) + T("超出数值范围，不能保存!");
    return refusal;
}

// Whether a cell text still says what the fill showed: numbers compared by value.
bool Same(const CDbField& f, const QString& now, const QString& before)
{
    if (now == before)
        return true;
    // Texts and dates count as changed at any difference. Numbers go on to be compared by value,
    // so 1.50 and 1.5 are the same and cause no write.
    if (!IsNumberType(f.type))
        return false;
    const std::optional<double> a = ValueText::Decimal(now), b = ValueText::Decimal(before);
    return a && b && *a == *b;
}

// Thrown inside Save to leave the unit of work before its commit; row is the grid index, counted
// from 0, that the refusal points to.
struct Conflict {
    int row;
};

} // namespace

Mode ModeOf(const QString& table)
{
    for (const ModeName& m : kModes)
        if (table == T(m.table))
            return m.mode;
    return Mode::Unknown;
}

bool IsHr(Mode mode)
{
    return mode == Mode::Attendance || mode == Mode::Overtime || mode == Mode::Payroll;
}

bool IsPlan(Mode mode)
{
    return mode == Mode::DayPlan || mode == Mode::MonthPlan;
}

// Every mode outside the staff tables, Unknown included, gets the product category.
QString CategoryField(Mode mode)
{
    return IsHr(mode) ? T("员工类别") : T("产品类别");
}

// This is an index into fields, counted from 0, not a grid column: the 2 for sales means
// fields[2], which stands in grid column 3. Clear starts zeroing there, so the fields before it
// keep their values.
int FirstClearedField(Mode mode)
{
    switch (mode) {
    case Mode::Sales:
        return 2;
    case Mode::Payroll:
        return 5;
    default:
        return 4;
    }
}

int FixedColumns(Mode mode)
{
    return IsHr(mode) || IsPlan(mode) ? 5 : 3;
}

// An empty text means the table may be opened. The staff tables are decided before the finance
// right is looked at; the others need that right and, outside the trading edition, a right to at
// least one warehouse too.
QString RightsRefusal(Mode mode, int rights, bool tradingEdition)
{
    if (mode == Mode::Unknown)
        return NoRightText();
    if (IsHr(mode))
        return {};
    if (!HasRight(RIGHT_FINANCE, rights))
        return NoRightText();
    if (!tradingEdition && !HasAnyWarehouseRight(rights))
        return NoRightText();
    return {};
}

std::array<bool, 8> CategoryWarehouses(int rights)
{
    std::array<bool, 8> flags = WarehouseFlags(rights);
    // Of the warehouses in use, those without 成品 in their name are dropped even when the user has
    // the right to them; flags beyond g_nWarehouseCount are left as they came.
    for (int i = 0; i < 8; ++i)
        if (i < g_nWarehouseCount && !g_strWarehouseName[i].contains(T("成品")))
            flags[size_t(i)] = false;
    return flags;
}

// Wildcards within the prefix are escaped so that they match themselves, and one open % is added
// at the end. The prefix A_1 becomes A!_1%, which finds A_1 and A_12 but not AB1.
QString LikePrefix(const QString& prefix)
{
    QString out;
    out.reserve(prefix.size() + 1);
    for (const QChar c : prefix) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('!');
        out += c;
    }
    return out + QLatin1Char('%');
}

// Ordering by 1 means the first selected column, the key, which settles ties so that repeated
// loads give the same order. Sales put the largest subtotals first.
Query RowsQuery(const QString& table, const QString& categoryPath)
{
    const Mode mode = ModeOf(table);
    Query q = Where(table, categoryPath);
    q.sql = T("SELECT * FROM ") + table + q.sql;
    if (IsPlan(mode))
        q.sql += T(" order by 排序号, 1");
    else if (mode == Mode::Sales)
        q.sql += T(" order by 小计 desc,产品类别 ASC, 1");
    else
        q.sql += T(" order by 1");
    return q;
}

// Returns the grid column, one more than the field index, or -1 when the table has no such field.
int Table::Column(const QString& field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name == field)
            return i + 1;
    return -1;
}

// Just the exact text 0 is blanked for number fields; trailing blanks go from all of them.
QString CellText(const CDbField& f, const QString& fieldText)
{
    const QString t = TextFile::TrimTrailingBlanks(fieldText);
    if (IsNumberType(f.type) && (t == T("0") || t.isEmpty()))
        return {};
    return t;
}

Table Layout(CDbConnection& conn, const QString& table, const QString& categoryPath)
{
    // An unknown name is refused before it reaches any SQL, so Load, which calls this first,
    // builds its query from a known table name.
    const Mode mode = ModeOf(table);
    if (mode == Mode::Unknown)
        throw CDbException(T("无此表：") + table);
    Table t;
    t.name = table;
    t.mode = mode;
    t.categoryPath = categoryPath;
    t.fields = conn.Columns(table);
    t.titles << T("序号");
    t.widths << 40;
    for (const CDbField& f : t.fields) {
        t.titles << f.name;
        // The larger of field size and title length is held between 7 and 15 and multiplied by 5,
        // giving 35 to 75: a field of size 50 gets 75, one of size 4 with a six-byte name gets 35.
        t.widths << 5 * std::clamp(std::max(f.definedSize, Gbk::ByteLength(f.name)), 7, 15);
    }
    // Columns the table does not have are passed over, so the fixed numbers below are harmless for
    // a shorter table.
    auto width = [&](int c, int w) {
        if (c < t.widths.size())
            t.widths[c] = w;
    };
    // The key column gets width 0 but its text stays in the row, where Save and DeleteRow read it.
    width(1, 0);
    if (IsHr(mode)) {
        width(3, 0);
        width(4, 80);
        if (mode == Mode::Payroll)
            for (int c : {6, 16, 17})
                width(c, 60);
    } else if (IsPlan(mode)) {
        width(2, 0);
        width(3, 0);
        width(4, 200);
        width(5, 60);
    }
    return t;
}

// Builds two versions of each record: the display row, with zeros blanked and trailing blanks cut,
// and the stored row with its original texts, kept by key for the export.
Table Load(CDbConnection& conn, const QString& table, const QString& categoryPath)
{
    Table t = Layout(conn, table, categoryPath);
    const Query q = RowsQuery(table, categoryPath);
    CRecordset rs;
    rs.Open(conn, q.sql, q.params);
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList row;
        row.reserve(t.Columns());
        row << QString::number(++n);
        // Starts with the running number as well, so both versions use the same column indexes.
        QStringList kept = row;
        for (int i = 0; i < rs.GetFieldCount(); ++i) {
            const QString text = RecordFields::Text(rs, i);
            const QVariant value = rs.GetValue(i);
            row << CellText(t.fields[i], text);
            // a text as the record holds it, its trailing blanks included
            kept << (value.typeId() == QMetaType::QString ? value.toString() : text);
        }
        t.stored.insert(row.value(1), kept);
        t.rows << row;
    }
    return t;
}

// The format gives six decimals, and they are removed only when all are zero: 12 becomes 12, while
// 1.5 stays 1.500000.
QString Sixths(double v)
{
    QString s = QString::asprintf("%f", v);
    s.replace(T(".000000"), QString());
    return s;
}

// An empty or unreadable cell counts as 0, so callers can add up cells without checking them.
double CellValue(const QString& text)
{
    return ValueText::Decimal(text).value_or(0);
}

// Works in stages: pad and recompute the rows, collect the changed cells and check them, then
// write inside one unit of work. A refused cell therefore stops the save before the database is
// touched. The grid is changed in place, so padding and new totals remain even when the save
// fails, whereas new keys are filled in only after the commit.
CSaveOutcome Save(CDbConnection& conn, const Table& loaded, QVector<QStringList>& grid, int month)
{
    const int n = loaded.Fields();
    // Short rows are filled up to the last field, because the loops below index grid[r][c] up to
    // column n directly.
    for (QStringList& row : grid)
        while (row.size() < n + 1)
            row << QString();
    // the mode's recomputation
    for (QStringList& row : grid) {
        // Totals are renewed before the comparison, so a total that changes through an edited cell
        // is found as a change and written too.
        switch (loaded.mode) {
        case Mode::Attendance:
        case Mode::Overtime:
            HrRules::RowTotal(row);
            break;
        case Mode::Payroll:
            HrRules::PayTotals(row);
            break;
        case Mode::Sales:
            SalesStat::Subtotal(row);
            break;
        default:
            break;
        }
    }

    // Rows are matched by key, not by position, so the grid may be in another order than the
    // loaded rows.
    QHash<QString, int> loadedByKey;
    for (int i = 0; i < loaded.rows.size(); ++i)
        loadedByKey.insert(KeyText(loaded.rows[i]), i);

    struct Write {
        int row = 0;
        const QStringList* before = nullptr; // null: a new record, or one the fill did not show
        QString key;                         // the key of a record the fill did not show
        QVector<std::pair<int, QVariant>> values;
        QVector<int> columns;
    };
    QVector<Write> writes;
    for (int r = 0; r < grid.size(); ++r) {
        const QString key = KeyText(grid[r]);
        const auto it = key.isEmpty() ? loadedByKey.constEnd() : loadedByKey.constFind(key);
        Write w;
        w.row = r;
        w.before = it == loadedByKey.constEnd() ? nullptr : &loaded.rows[*it];
        // The key is in the grid but not in the snapshot. It is remembered so that the record is
        // looked up and updated instead of being added twice.
        if (!w.before && ValueText::ReadStoredInteger(key))
            w.key = key; // added by an earlier save or import since the fill
        for (int c = 2; c <= n; ++c) {
            const CDbField& f = loaded.fields[c - 1];
            if (f.name == T("图片") || f.autoNumber)
                continue;
            // For a shown record only the changed cells are collected, which leaves the other
            // fields as they now stand in the database.
            if (w.before && Same(f, grid[r][c], w.before->value(c)))
                continue;
            if (const Values::CValueRefusal refusal = CheckCell(f, grid[r][c], r); refusal)
                return CSaveOutcome::Refusal(refusal.Text(), r, f.name);
            w.values.push_back({c - 1, FieldValue(f, grid[r][c])});
            w.columns << c;
        }
        // An untouched shown row needs no write; a row without a snapshot is written even when its
        // cells are empty.
        if (!w.before || !w.values.isEmpty())
            writes << w;
    }

    QVector<std::pair<int, QString>> newKeys;
    try {
        CUnitOfWork unit(conn);
        const QString keyName = loaded.fields.value(0).name;
        // the rows shown that change, read in a few statements rather than one a row (on a
        // server each would wait for its answer): by key, their recordset and position
        std::vector<std::unique_ptr<CRecordset>> shown;
        QHash<qlonglong, std::pair<CRecordset*, int>> shownAt;
        {
            QVariantList keys;
            for (const Write& w : writes)
                if (w.before)
                    keys << KeyText(*w.before).toLongLong();
            // Keeps the number of parameters in a statement bounded: 1,200 changed rows are read
            // in three statements of 500, 500 and 200 keys.
            constexpr qsizetype kKeysPerRead = 500;
            for (qsizetype i = 0; i < keys.size(); i += kKeysPerRead) {
                const QVariantList part = keys.mid(i, kKeysPerRead);
                auto rs = std::make_unique<CRecordset>();
                rs->Open(conn,
                         T("SELECT * FROM ") + loaded.name + T(" WHERE ") + keyName + T(" IN (")
                             + QStringList(part.size(), T("?")).join(T(",")) + T(")"),
                         part);
                // Recordset positions count from 1.
                for (int pos = 1; pos <= rs->GetRecordCount(); ++pos) {
                    rs->SetAbsolutePosition(pos);
                    shownAt.insert(rs->GetValue(0).toLongLong(), {rs.get(), pos});
                }
                // The vector owns the recordsets through pointers, so the addresses kept in
                // shownAt stay valid while it grows. Both must live until the last Update.
                shown.push_back(std::move(rs));
            }
        }
        for (const Write& w : writes) {
            CRecordset own;
            CRecordset* rs = &own;
            bool add = !w.before;
            // Without a snapshot there is nothing to compare, so an existing record takes the
            // whole grid row; if the key is not found, the row is added as a new record.
            if (!w.before && !w.key.isEmpty()) {
                own.Open(conn, T("SELECT * FROM ") + loaded.name + T(" WHERE ") + keyName + T("=?"), {w.key.toLongLong()});
                add = own.IsEOF();
                if (!add)
                    for (int c = 2; c <= n; ++c) {
                        const CDbField& f = loaded.fields[c - 1];
                        if (f.name != T("图片") && !f.autoNumber)
                            own.SetValue(c - 1, FieldValue(f, grid[w.row][c]));
                    }
            } else if (w.before) {
                const auto at = shownAt.constFind(KeyText(*w.before).toLongLong());
                if (at == shownAt.constEnd()) {
                    add = true; // deleted meanwhile: added again
                } else {
                    rs = at->first;
                    rs->SetAbsolutePosition(at->second);
                    // The cells about to be written must still read as they did at loading. If 5
                    // was shown, the user typed 7 and the record now says 6, the save is refused;
                    // a change by others in a column the user left alone passes and is kept.
                    for (int c : w.columns)
                        if (!Same(loaded.fields[c - 1],
                                  CellText(loaded.fields[c - 1], RecordFields::Text(*rs, c - 1)), w.before->value(c)))
                            throw Conflict{w.row};
                }
            }
            if (add) {
                rs = &own;
                own.Open(conn, T("SELECT * FROM ") + loaded.name + T(" where 1=0"));
                own.AddNew();
                // A new record takes all its columns from the grid, not just the changed ones,
                // because a row deleted meanwhile would otherwise come back incomplete.
                for (int c = 2; c <= n; ++c) {
                    const CDbField& f = loaded.fields[c - 1];
                    if (f.name != T("图片") && !f.autoNumber)
                        own.SetValue(c - 1, FieldValue(f, grid[w.row][c]));
                }
            } else {
                for (const auto& [index, value] : w.values)
                    rs->SetValue(index, value);
            }
            rs->Update();
            // The key is read after Update, as the database assigns it when the record is stored.
            if (add)
                newKeys.push_back({w.row, own.GetValue(0).toString()});
        }
        // Runs inside the same unit, so the plan rows and what follows from them are stored or
        // undone together.
        if (IsPlan(loaded.mode))
            PlanRules::Synchronise(conn, loaded, month);
        unit.Commit();
    } catch (const Conflict& c) {
        return CSaveOutcome::Refusal(RowChangedByOthersText(), c.row);
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    // Done only after the commit, so the grid never holds the key of a record that was rolled
    // back. With the key in place, the next save updates the row instead of adding it again.
    for (const auto& [row, key] : newKeys)
        grid[row][1] = key;
    return CSaveOutcome::Done();
}

// row counts from 1, as the grid's title row is row 0, hence grid[row - 1].
CSaveOutcome DeleteRow(CDbConnection& conn, const Table& loaded, const QVector<QStringList>& grid, int row,
                       CSaveQuestions& ask)
{
    if (row < 1 || row > grid.size())
        return CSaveOutcome::Refusal(T("请选择要删除的行！"));
    return DeleteRecord(conn, loaded, row, KeyText(grid[row - 1]), ask);
}

// The key decides which record goes; row serves just to tell whether a data row was selected.
CSaveOutcome DeleteRecord(CDbConnection& conn, const Table& loaded, int row, const QString& key, CSaveQuestions& ask)
{
    if (row < 1)
        return CSaveOutcome::Refusal(T("请选择要删除的行！"));
    if (!ask.Confirm(T("确实要删除吗？")))
        return CSaveOutcome::Stop();
    // A row never saved has no record, so this succeeds without a statement and the caller can
    // drop the row.
    if (key.isEmpty())
        return CSaveOutcome::Done();
    const std::optional<qlonglong> id = ValueText::ReadStoredInteger(key);
    // A key that is not a whole number cannot name a record and is refused before the delete.
    if (!id)
        return CSaveOutcome::Refusal(T("请选择要删除的行！"));
    try {
        CUnitOfWork unit(conn);
        conn.Execute(T("DELETE FROM ") + loaded.name + T(" WHERE ") + loaded.fields.value(0).name + T("=?"), {*id});
        unit.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

// Sets the value fields to 0 in the database for the rows of the loaded category, or for the whole
// table when no category is set. The records themselves stay.
CSaveOutcome Clear(CDbConnection& conn, const Table& loaded, CSaveQuestions& ask)
{
    if (!ask.Confirm(T("确实要清空所有数据吗？")))
        return CSaveOutcome::Stop();
    const int first = FirstClearedField(loaded.mode);
    QStringList sets;
    // The last field is left out: with 20 fields in the payroll, fields[5] to fields[18] are
    // zeroed and fields[19] is kept.
    for (int f = first; f <= loaded.Fields() - 2; ++f)
        sets << T("\"") + loaded.fields[f].name + T("\"=0");
    // A table too short to have such fields would give an UPDATE without assignments, so nothing
    // is run.
    if (sets.isEmpty())
        return CSaveOutcome::Done();
    // The same condition as in RowsQuery, so the rows cleared are those the load selected.
    const Query where = Where(loaded.name, loaded.categoryPath);
    try {
        CUnitOfWork unit(conn);
        conn.Execute(T("UPDATE ") + loaded.name + T(" SET ") + sets.join(T(", ")) + where.sql, where.params);
        unit.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

} // namespace MonthTable

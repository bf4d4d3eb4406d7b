/*
 * Holds the rules behind the base-data grid: which query fills it, how its columns look, what may
 * be saved and how rows reach the database. LoadColumns sets up the columns, then FillRows loads
 * the texts and keeps a copy of each keyed row in sheet.read. Saving compares the cells with that
 * copy, so only edited cells of a listed record are written, and refreshes the copy after the
 * commit. Column 0 is the row number and column 1 the key throughout, which is why loops over data
 * start at 2. Rows of 产品仓库分布 are written and deleted through StockWriter.
 */
#include "masterdata/BaseDataRules.h"
#include "save/StockWriter.h"

#include "save/ListedRows.h"
#include "save/NewParty.h"
#include "save/Values.h"

#include "db/ValueText.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/RecordFields.h"
#include "core/SaveContext.h"
#include "db/SqlDialect.h"

#include <QRegularExpression>

// ---- Sheet --------------------------------------------------------------------------------

int CBaseDataSheet::ColumnOf(const QString& field) const
{
    // Column 0 has no field behind it, so the search starts at 1 and a result is never 0.
    for (int c = 1; c < cols.size(); ++c)
        if (cols[c].field == field)
            return c;
    return -1;
}

int CBaseDataSheet::AppendRow()
{
    QStringList row;
    for (int c = 0; c < cols.size(); ++c)
        row << QString();
    // The new row takes the next number, 4 after three rows. cols must already hold column 0, or
    // there is no cell to write it to.
    row[0] = QString::number(rows.size() + 1);
    rows << row;
    return int(rows.size()) - 1;
}

void CBaseDataSheet::RemoveRow(int row, bool renumber)
{
    if (row < 0 || row >= rows.size())
        return;
    rows.removeAt(row);
    // Rows above the removed one keep their numbers: taking the second of 1, 2, 3 out leaves 1, 2.
    // Without renumber the gap stays, 1, 3.
    if (renumber)
        for (int r = row; r < rows.size(); ++r)
            rows[r][0] = QString::number(r + 1);
}

namespace BaseData {

namespace {

const QString kCustomer = QStringLiteral("客户");
const QString kSupplier = QStringLiteral("供应商");
const QString kEmployee = QStringLiteral("员工");
const QString kProcess = QStringLiteral("工序");
const QString kStockRows = QStringLiteral("产品仓库分布");

// Cells hold keys as text; a whole number is bound as a number ("12" as 12) and anything else,
// such as "A12", as text.
QVariant KeyValue(const QString& key)
{
    bool ok = false;
    const qlonglong n = key.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(key);
}

bool IsNumberType(int type)
{
    switch (type) {
    case adSmallInt:
    case adInteger:
    case adSingle:
    case adDouble:
    case adCurrency:
    case adBigInt:
        return true;
    default:
        return false;
    }
}

// The refusal of an empty required field (none when the cell holds a text or the table has
// no such field).
CSaveOutcome Required(const CBaseDataSheet& sheet, int row, const QString& field, const QString& message)
{
    const int c = sheet.ColumnOf(field);
    if (c < 0 || !TextFile::TrimTrailingBlanks(sheet.Cell(row, c)).isEmpty())
        return CSaveOutcome::Done();
    return CSaveOutcome::Refusal(message, row, field);
}

// Recomputes the code from the name each time, replacing whatever the cell held, and cuts it to 10
// bytes. A table without either column is left as it is.
void SetPinyin(const CSaveContext& context, CBaseDataSheet& sheet, int row, const QString& nameField)
{
    const int code = sheet.ColumnOf(QStringLiteral("拼音码"));
    const int name = sheet.ColumnOf(nameField);
    if (code < 0 || name < 0)
        return;
    sheet.Cell(row, code) = Gbk::LeftBytes(context.PinyinCode(sheet.Cell(row, name)), 10);
}

// Writes the cells of one row into the current (or new) record.
void WriteRow(CRecordset& rs, const CBaseDataSheet& sheet, int row, bool skipEmptyCells)
{
    // Starts behind the key, which is never written from the grid. Pictures, other long binary
    // fields and automatic numbers are passed over as well, since a cell's text cannot stand for
    // them.
    for (int c = 2; c < sheet.cols.size(); ++c) {
        const QString& field = sheet.cols[c].field;
        const int index = rs.FieldIndex(field);
        if (index < 0 || field == QStringLiteral("图片"))
            continue;
        const CDbField& f = rs.GetField(index);
        if (f.autoNumber || f.type == adLongVarBinary)
            continue;
        const QString text = sheet.Cell(row, c).trimmed();
        // Without skipEmptyCells an empty cell is written too and so clears the field.
        if (skipEmptyCells && text.isEmpty())
            continue;
        RecordFields::Write(rs, field, text);
    }
}

// The cells of a listed row that differ from what the list read (columns 2..n).
QVector<int> EditedColumns(const CBaseDataSheet& sheet, int row, const QStringList& read)
{
    QVector<int> cols;
    // Both sides are trimmed, so blanks added around a text do not count as an edit. A column
    // beyond the end of the read row compares as empty.
    for (int c = 2; c < sheet.cols.size(); ++c)
        if (sheet.Cell(row, c).trimmed() != read.value(c).trimmed())
            cols << c;
    return cols;
}

// Opens the record of a key (or an empty recordset to add to) and stores the row; a
// listed row only its edited cells, checked against what the list read. The texts the
// record holds afterwards go to stored (when given).
// A cell that SetFieldValue refuses keeps the field's value; its message goes to refusals
// (when given).
void StoreOne(CDbConnection& conn, CBaseDataSheet& sheet, int row, bool skipEmptyCells, QStringList* stored,
              QStringList* refusals)
{
    const QString key = TextFile::TrimTrailingBlanks(sheet.Cell(row, 1));
    // A row counts as listed only when its key is among those FillRows or an earlier save
    // remembered; a new row has no key and never does.
    const auto listed = key.isEmpty() ? sheet.read.constEnd() : sheet.read.constFind(key);
    QVector<int> edited;
    if (listed != sheet.read.constEnd()) {
        edited = EditedColumns(sheet, row, *listed);
        if (edited.isEmpty())
            return; // nothing edited: another user's changes of the record stay
    }
    CRecordset rs;
    const QString table = sheet.table;
    if (!key.isEmpty())
        rs.Open(conn, QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(table, sheet.KeyField()), {KeyValue(key)});
    else
        rs.Open(conn, QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table));
    // A row is added when it has no key, but also when its key finds no record any more, for
    // example after another user deleted it. All its cells are then written, not just the edited
    // ones.
    const bool added = rs.IsEOF();
    if (added) {
        rs.AddNew();
        WriteRow(rs, sheet, row, skipEmptyCells);
    } else if (listed != sheet.read.constEnd()) {
        QVector<CListedField> read;
        for (int c : std::as_const(edited))
            if (rs.FieldIndex(sheet.cols[c].field) >= 0)
                read.append({sheet.cols[c].field, listed->value(c)});
        // The check has to see the record as the database gave it, so it runs before the first Set
        // below changes a field.
        CheckListedFields(rs, read);
        for (int c : std::as_const(edited)) {
            const QString& field = sheet.cols[c].field;
            const int index = rs.FieldIndex(field);
            if (index < 0 || field == QStringLiteral("图片") || rs.GetField(index).autoNumber
                || rs.GetField(index).type == adLongVarBinary)
                continue;
            // A refused text does not end the save: the field keeps its value, the message is
            // collected and the next edited cell follows.
            const QString refusal = RecordFields::Set(rs, field, sheet.Cell(row, c).trimmed());
            if (refusal.isEmpty())
                continue;
            if (refusals)
                *refusals << refusal;
        }
    } else {
        WriteRow(rs, sheet, row, skipEmptyCells);
    }
    if (table == kStockRows)
        StockWriter::WriteWarehouseRowEdits(rs); // the stock per warehouse is the stock writer's
    else
        rs.Update();
    // The database gives the key of a new record, so it can be read back only after the update.
    // StoreRowsIn takes it out of the cell again if the save fails.
    if (added)
        sheet.Cell(row, 1) = RecordFields::Text(rs, 0);
    // Reads the texts back from the record, because a stored value may read differently from what
    // was typed. Columns without a field in the record keep the cell's text.
    if (stored) {
        *stored = sheet.rows[row];
        for (int c = 1; c < sheet.cols.size(); ++c) {
            const int index = rs.FieldIndex(sheet.cols[c].field);
            if (index >= 0)
                (*stored)[c] = RecordFields::Text(rs, index);
        }
    }
}

// After the commit: what the save stored is what the next one checks against.
void RememberStored(CBaseDataSheet& sheet, const QHash<int, QStringList>& stored)
{
    // Must not run before the commit: after an undone save the copy would hold texts the database
    // never kept, and the next save would take those cells for unedited. New rows are found by the
    // key StoreOne put into their cell.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QString key = TextFile::TrimTrailingBlanks(sheet.Cell(it.key(), 1));
        if (!key.isEmpty() && !it.value().isEmpty()) // an unedited row keeps what was read
            sheet.read.insert(key, it.value());
    }
}

QString LastDayText(int year, int month)
{
    // The length comes from the calendar, so February 2024 gives 29 and February 2023 gives 28.
    // The month must be 1 to 12.
    return QString::number(QDate(year, month, 1).daysInMonth());
}

bool ParseYearMonth(const QString& from, int& year, int& month)
{
    // The day is optional and is not checked: "2024-3-15", "2024/03" and "2024-3" all give 2024
    // and 3, while "24-3-1" fails for its short year.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{4})[-/](\\d{1,2})(?:[-/]|$)"));
    const auto m = re.match(from);
    if (!m.hasMatch())
        return false;
    year = m.captured(1).toInt();
    month = m.captured(2).toInt();
    // The pattern lets through months such as 13 and the year 0000, which are turned away here;
    // year and month are set by then, so a caller must look at the result first.
    return year > 0 && month >= 1 && month <= 12;
}

// Drops the time of day; a text that is no date gives an invalid QDate, which callers have to test
// for.
QDate DateOf(const QString& text)
{
    const QDateTime dt = SqlDialect::ParseDateText(text);
    return dt.isValid() ? dt.date() : QDate();
}

} // namespace

// ---- Modes --------------------------------------------------------------------------------

bool IsPartyMode(const QString& table)
{
    return table == kCustomer || table == kSupplier;
}

bool HasPeriodControls(const QString& table)
{
    return IsPartyMode(table) || table == kEmployee;
}

bool ModeAdmitted(const QString& table, int rights)
{
    // Administrator rights are compared as a whole value, the others as single bits. Finance opens
    // every table; without it 产品仓库分布 reaches the last line and is refused.
    if (rights == RIGHTS_ADMIN || (rights & RIGHT_FINANCE))
        return true;
    if (table == kSupplier)
        return rights & RIGHT_RECEIPT;
    if (table == kCustomer)
        return rights & RIGHT_SALES;
    if (table == kEmployee || table == kProcess)
        return rights & RIGHT_DISPATCH;
    return false;
}

QString ComputeCaption(const QString& table)
{
    if (table == kCustomer)
        return QStringLiteral("算应收款");
    if (table == kSupplier)
        return QStringLiteral("算应付款");
    if (table == kEmployee)
        return QStringLiteral("算业绩");
    return {};
}

QString CategoryFileName(const QString& table)
{
    if (table == kStockRows)
        return QStringLiteral("产品类别.txt");
    return table + QStringLiteral("类别.txt");
}

QString CategoryField(const QString& table)
{
    if (table == kStockRows)
        return QStringLiteral("产品类别");
    if (table == kEmployee)
        return QStringLiteral("员工类别");
    return table + QStringLiteral("类别");
}

int CategoryColumn(const QString& table)
{
    // The category sits right behind the key except for 员工, where it is column 9.
    return table == kEmployee ? 9 : 2;
}

// ---- Queries ------------------------------------------------------------------------------

SqlText BaseQuery(const QString& table, int rights, const std::array<bool, 8>& warehouses,
                  const QString& currentWarehouseName)
{
    if (table == kStockRows) {
        // The condition 1=1 changes nothing but gives the text a where clause, so that
        // CategoryQuery and HideZeroQuery can simply append " AND …".
        if (currentWarehouseName.isEmpty())
            return {QStringLiteral("SELECT * FROM %1  where 1=1 ").arg(table), {}};
        return {QStringLiteral("SELECT * FROM %1  where 仓库名称=? ").arg(table), {currentWarehouseName}};
    }
    if (table != kProcess)
        return {QStringLiteral("SELECT * FROM %1  where 1=1 ").arg(table), {}};
    // Processes belong to warehouses, so their query is limited by the user's rights and the
    // warehouses chosen. The blank keeps the next appended word apart.
    SqlText q = AppendWarehouseFilter(table, rights, warehouses);
    q.sql += QLatin1Char(' ');
    return q;
}

SqlText CategoryQuery(const SqlText& base, const QString& table, const QString& category)
{
    SqlText q = base;
    if (!category.isEmpty()) {
        q.sql += QStringLiteral(" AND (%1 LIKE ?)").arg(CategoryField(table));
        // The trailing % makes it a prefix search, so a category also finds those whose text
        // continues it. The value is appended last because its question mark is the last one in
        // the text.
        q.params << category + QLatin1Char('%');
    }
    return q;
}

QString ListOrder(const QString& table)
{
    if (table == kStockRows)
        return QStringLiteral(" order by 排序号");
    if (table == kEmployee)
        return QStringLiteral(" order by 工号");
    return {};
}

// For 员工 the result ends with its order clause whether or not zeros are hidden. CategoryQuery must
// therefore be applied before this, and ListOrder not added after it.
SqlText HideZeroQuery(const SqlText& base, const QString& table, bool hideZero)
{
    SqlText q = base;
    if (hideZero) {
        if (table == kSupplier)
            q.sql += QStringLiteral(" AND 应付款<>0 ");
        else if (table == kCustomer)
            q.sql += QStringLiteral(" AND (应收款<>0 or 期初应收款<>0 or 期间销售款<>0 or 期间收款<>0 ) ");
        else if (table == kEmployee)
            q.sql += QStringLiteral(" AND (当月业绩<>0) order by 工号");
    } else if (table == kEmployee) {
        q.sql += QStringLiteral(" order by 工号");
    }
    return q;
}

// ---- Columns and files ----------------------------------------------------------------------

QString TitleFilePath(const QString& appDir, const QString& table)
{
    return appDir + table + QStringLiteral("显示字段.txt");
}

QString WidthFilePath(const QString& appDir, const QString& table)
{
    return appDir + table + QStringLiteral("列表宽.txt");
}

void LoadColumns(CBaseDataSheet& sheet, const CRecordset& rs, const QString& appDir)
{
    sheet.cols.clear();
    sheet.rows.clear();
    sheet.cols << BaseDataColumn{};
    // One place of the maximum goes to column 0, so at most BASEDATA_MAX_COLUMNS - 1 fields are
    // shown.
    const int n = qMin(rs.GetFieldCount(), BASEDATA_MAX_COLUMNS - 1);
    for (int k = 0; k < n; ++k) {
        const CDbField& f = rs.GetField(k);
        BaseDataColumn col;
        col.field = f.name;
        col.title = f.name;
        col.type = f.type;
        col.definedSize = f.definedSize;
        // Ten pixels per byte of the longer of content and name, at most 150: size 8 with a name
        // of three Chinese characters (6 bytes) gives 80, size 50 gives 150.
        col.width = 10 * qMin(15, qMax(f.definedSize, Gbk::ByteLength(f.name)));
        sheet.cols << col;
    }
    // Skips columns the table does not have, so the fixed lists below also fit a table with fewer
    // fields.
    auto width = [&](std::initializer_list<int> cs, int w) {
        for (int c : cs)
            if (c < sheet.cols.size())
                sheet.cols[c].width = w;
    };
    width({1}, 0);
    if (sheet.table == kCustomer) {
        width({3}, 80);
        width({4, 5, 7, 10, 11, 12, 13, 15, 16}, 0);
        width({6, 8, 9}, 100);
    } else if (sheet.table == kSupplier) {
        width({7, 8, 10, 11, 13}, 0);
    } else if (sheet.table == kProcess) {
        width({6, 7, 12, 13}, 50);
        width({8, 9, 10, 11}, 0);
    } else if (sheet.table == kStockRows) {
        width({2}, 0);
    }
    // The user's widths come last and override the presets above, line i for column i with column
    // 0 included. Only the part before the first semicolon counts; a line that is no number, or a
    // negative one, leaves the preset.
    const QStringList widths = TextFile::ReadLines(WidthFilePath(appDir, sheet.table));
    for (int i = 0; i < widths.size() && i < sheet.cols.size(); ++i) {
        bool ok = false;
        const int w = widths[i].section(QLatin1Char(';'), 0, 0).trimmed().toInt(&ok);
        if (ok && w >= 0)
            sheet.cols[i].width = w;
    }
    // This file has no line for column 0: its first line titles column 1. Fields keep their names,
    // only the shown title changes.
    const QStringList titles = TextFile::ReadLines(TitleFilePath(appDir, sheet.table));
    for (int k = 1; k <= titles.size() && k < sheet.cols.size(); ++k)
        sheet.cols[k].title = TextFile::TrimRight(titles[k - 1]);
    // The state StoreWidths compares with, taken after the file was applied, so an untouched grid
    // causes no write.
    sheet.storedWidths.clear();
    for (const BaseDataColumn& c : sheet.cols)
        sheet.storedWidths << c.width;
}

bool WriteWidthFile(const QString& path, const QVector<int>& widths)
{
    QStringList lines;
    for (int w : widths)
        lines << QString::number(w);
    return TextFile::WriteLines(path, lines, LineEnd::CrCrLf);
}

bool StoreWidths(CBaseDataSheet& sheet, const QString& appDir, const QVector<int>& widths)
{
    // a file written afresh is flushed to the disk: a wait for nothing when no width changed
    if (widths == sheet.storedWidths)
        return false;
    // storedWidths changes only after a successful write, so a failed one is tried again on the
    // next call. False means either nothing to do or a failure.
    if (!WriteWidthFile(WidthFilePath(appDir, sheet.table), widths))
        return false;
    sheet.storedWidths = widths;
    return true;
}

void FillRows(CBaseDataSheet& sheet, CRecordset& rs)
{
    sheet.rows.clear();
    sheet.read.clear();
    if (rs.IsEmpty())
        return;
    rs.MoveFirst();
    // Field positions are looked up once for all records; -1 marks a column the recordset lacks,
    // whose cells stay empty.
    QVector<int> index;
    for (int c = 1; c < sheet.cols.size(); ++c)
        index << rs.FieldIndex(sheet.cols[c].field);
    // every row's list made at its size at once: a long list grown cell by cell spends
    // most of its time moving its cells
    const qsizetype records = qMax(0, rs.GetRecordCount());
    sheet.rows.reserve(records);
    sheet.read.reserve(records);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList row;
        row.reserve(index.size() + 1);
        row << QString::number(sheet.rows.size() + 1);
        for (int i : std::as_const(index))
            row << (i >= 0 ? RecordFields::Text(rs, i) : QString());
        sheet.rows << row;
        const QString key = TextFile::TrimTrailingBlanks(row.value(1));
        // This copy is what StoreOne later holds the row against. A row without a key gets none
        // and would be stored as a new record.
        if (!key.isEmpty())
            sheet.read.insert(key, row);
    }
}

// ---- 存盘 -----------------------------------------------------------------------------------

CSaveOutcome CheckRowValues(const CBaseDataSheet& sheet)
{
    const QString& mode = sheet.table;
    for (int r = 0; r < sheet.RowCount(); ++r) {
        for (int c = 2; c < sheet.cols.size(); ++c) {
            const BaseDataColumn& col = sheet.cols[c];
            // Only dates and numbers are checked for their form here; text length is a matter for
            // the questions in CheckRows.
            if (col.type != adDate && !IsNumberType(col.type))
                continue;
            const QString text = TextFile::TrimTrailingBlanks(sheet.Cell(r, c));
            if (text.isEmpty())
                continue;
            CDbField f;
            f.name = col.field;
            f.type = col.type;
            f.definedSize = col.definedSize;
            const Values::CValueRefusal refusal = Values::CheckColumn(f, text, r, false, Values::MessageStyle::Cell);
            if (refusal)
                return CSaveOutcome::Refusal(refusal.message, r, col.field);
        }
        struct Need {
            const char* mode;
            const char* field;
            const char* message;
        };
        static const Need needs[] = {
            {"工序", "仓库代号", "仓库代号不能为空！"}, {"工序", "排序号", "排序号不能为空！"},
            {"员工", "姓名", "姓名不能为空！"},         {"员工", "仓库代号", "仓库代号不能为空！"},
            {"员工", "工号", "工号不能为空！"},         {"供应商", "供应商类别", "供应商类别不能为空！"},
            {"供应商", "供应商", "供应商不能为空！"},
        };
        // Runs after the value checks of the same row, so the first refusal met from the top of
        // the grid is the one reported. 客户 and 产品仓库分布 have no required fields in this list.
        for (const Need& n : needs) {
            if (mode != QString::fromUtf8(n.mode))
                continue;
            const CSaveOutcome o = Required(sheet, r, QString::fromUtf8(n.field), QString::fromUtf8(n.message));
            if (!o)
                return o;
        }
    }
    return CSaveOutcome::Done();
}

CSaveOutcome CheckRows(const CSaveContext& context, CBaseDataSheet& sheet, CSaveQuestions& ask)
{
    // Refusals come before questions, so the user is not asked about cuts in a sheet that cannot
    // be saved anyway.
    CSaveOutcome checked = CheckRowValues(sheet);
    if (!checked)
        return checked;
    // the questions: an over-long text is cut on whole characters (Yes) or ends 存盘 (No)
    for (int r = 0; r < sheet.RowCount(); ++r) {
        for (int c = 2; c < sheet.cols.size(); ++c) {
            const BaseDataColumn& col = sheet.cols[c];
            if ((col.type != adWChar && col.type != adVarWChar) || col.definedSize <= 0)
                continue;
            const QString text = TextFile::TrimTrailingBlanks(sheet.Cell(r, c));
            // The two text types measure differently: six Chinese characters are 12 bytes in an
            // adWChar field, 2 too many for size 10, but only 6 characters in an adVarWChar field,
            // where they fit.
            const int length = col.type == adWChar ? Gbk::ByteLength(text) : int(text.size());
            if (length <= col.definedSize)
                continue;
            const QString question = text + QStringLiteral("\r\n\r\n ") + col.field + QStringLiteral("字段太长了!")
                                     + QStringLiteral("多了%1个字符。").arg(length - col.definedSize)
                                     + QStringLiteral("是否自动丢弃多余部分？");
            // A No ends the save before anything is written; texts cut after an earlier Yes stay
            // cut in the grid.
            if (!ask.Confirm(question))
                return CSaveOutcome::Stop();
            sheet.Cell(r, c) = col.type == adWChar ? Gbk::LeftBytes(text, col.definedSize) : LeftChars(text, col.definedSize);
        }
    }
    // Comes after the cutting so that the code is made from the name as it will be stored.
    for (int r = 0; r < sheet.RowCount(); ++r) {
        if (sheet.table == kCustomer)
            SetPinyin(context, sheet, r, QStringLiteral("客户名"));
        else if (sheet.table == kSupplier)
            SetPinyin(context, sheet, r, QStringLiteral("供应商"));
    }
    return CSaveOutcome::Done();
}

namespace {

int StoreRowsIn(CDbConnection& conn, CBaseDataSheet& sheet, QStringList* refusals)
{
    QHash<int, QStringList> stored;
    // StoreOne writes the keys of added records into the cells, so the old ones are noted first.
    const QStringList keys = [&] {
        QStringList k;
        for (int r = 0; r < sheet.RowCount(); ++r)
            k << sheet.Cell(r, 1);
        return k;
    }();
    try {
        // The unit of work lives inside the try block: when a row or the commit throws, it is
        // already gone by the time the handler puts the keys back.
        CUnitOfWork work(conn);
        for (int r = 0; r < sheet.RowCount(); ++r)
            StoreOne(conn, sheet, r, false, &stored[r], refusals);
        work.Commit();
    } catch (...) {
        // nothing was written: the keys given to new rows meanwhile do not exist
        for (int r = 0; r < sheet.RowCount() && r < keys.size(); ++r)
            sheet.Cell(r, 1) = keys[r];
        throw;
    }
    RememberStored(sheet, stored);
    return sheet.RowCount();
}

} // namespace

// Checks nothing itself, so CheckRows has to come first. Database errors become a failure outcome
// and everything written is undone; other exceptions pass through. Messages about refused fields
// travel as notices of a save that succeeded.
CSaveOutcome WriteCheckedRows(CDbConnection& conn, CBaseDataSheet& sheet)
{
    CSaveOutcome outcome = CSaveOutcome::Done();
    try {
        StoreRowsIn(conn, sheet, &outcome.notices);
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return outcome;
}

CSaveOutcome SaveRows(const CSaveContext& context, CBaseDataSheet& sheet, CSaveQuestions& ask)
{
    const CSaveOutcome checked = CheckRows(context, sheet, ask);
    if (!checked)
        return checked;
    return WriteCheckedRows(context.Connection(), sheet);
}

// Unlike WriteCheckedRows it lets a database exception reach the caller, after the keys in the
// grid are restored.
int StoreRows(CDbConnection& conn, CBaseDataSheet& sheet, QStringList* refusals)
{
    return StoreRowsIn(conn, sheet, refusals);
}

int StoreRowsByKey(CDbConnection& conn, CBaseDataSheet& sheet, const QVector<int>& rows, bool skipEmptyCells,
                   QStringList* refusals)
{
    QHash<int, QStringList> stored;
    CUnitOfWork work(conn);
    int n = 0;
    for (int r : rows) {
        // Rows outside the sheet or without a key are skipped, so a new row is not stored this
        // way. For rows {0, 7} of a five-row sheet only row 0 is handled and the result is 1.
        if (r < 0 || r >= sheet.RowCount() || TextFile::TrimTrailingBlanks(sheet.Cell(r, 1)).isEmpty())
            continue;
        StoreOne(conn, sheet, r, skipEmptyCells, &stored[r], refusals);
        // Counts the rows handed to StoreOne, also those in which it finds nothing edited.
        ++n;
    }
    work.Commit();
    RememberStored(sheet, stored);
    return n;
}

bool DeleteByKey(CDbConnection& conn, const QString& table, const QString& keyField, const QString& keyIn)
{
    const QString key = TextFile::TrimTrailingBlanks(keyIn);
    if (key.isEmpty())
        return false;
    if (table == kStockRows)
        return StockWriter::DeleteWarehouseRow(conn, keyField, KeyValue(key));
    // True only when a record was really deleted; a key nobody holds any more gives false.
    return conn.Execute(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(table, keyField), {KeyValue(key)}) > 0;
}

// ---- Other commands ---------------------------------------------------------------------------

QVector<int> SearchRows(const CBaseDataSheet& sheet, const QString& text)
{
    QVector<int> found;
    for (int r = 0; r < sheet.RowCount(); ++r) {
        // An empty text finds every row. Otherwise one cell containing it is enough, with upper
        // and lower case told apart; hidden columns are searched too, the row number is not.
        bool hit = text.isEmpty();
        for (int c = 1; !hit && c < sheet.cols.size(); ++c)
            hit = sheet.Cell(r, c).contains(text);
        if (hit)
            found << r;
    }
    return found;
}

// Only from is read, and to is replaced whatever it held: "2024-3-10" gives 2024-2-1 to 2024-2-29,
// "2024-1-15" gives 2023-12-1 to 2023-12-31. When from cannot be read both texts stay as they are.
bool PrevMonth(QString& from, QString& to)
{
    int year = 0, month = 0;
    if (!ParseYearMonth(from, year, month))
        return false;
    if (month == 1) {
        from = QStringLiteral("%1-12-1").arg(year - 1);
        to = QStringLiteral("%1-12-31").arg(year - 1);
    } else {
        from = QStringLiteral("%1-%2-1").arg(year).arg(month - 1);
        to = QStringLiteral("%1-%2-%3").arg(year).arg(month - 1).arg(LastDayText(year, month - 1));
    }
    return true;
}

// The mirror of PrevMonth: "2024-1-31" gives 2024-2-1 to 2024-2-29, and a December start moves on
// to January of the next year.
bool NextMonth(QString& from, QString& to)
{
    int year = 0, month = 0;
    if (!ParseYearMonth(from, year, month))
        return false;
    if (month == 12) {
        from = QStringLiteral("%1-1-1").arg(year + 1);
        to = QStringLiteral("%1-1-31").arg(year + 1);
    } else {
        from = QStringLiteral("%1-%2-1").arg(year).arg(month + 1);
        to = QStringLiteral("%1-%2-%3").arg(year).arg(month + 1).arg(LastDayText(year, month + 1));
    }
    return true;
}

int AgeOn(const QDate& birth, const QDate& today)
{
    // A difference of calendar years in which month and day play no part: born 2000-12-31, the
    // result is 24 on 2024-1-1.
    return today.year() - birth.year();
}

int ServiceYearsOn(const QDate& joined, const QDate& today)
{
    int years = today.year() - joined.year();
    // The year under way counts as soon as its anniversary is reached: joined 2020-3-10, the
    // result is 4 on 2024-3-9 and 5 on 2024-3-10. The day of joining itself gives 1.
    if (joined.month() < today.month() || (joined.month() == today.month() && today.day() >= joined.day()))
        ++years;
    return years;
}

// Walks the whole recordset and leaves it behind the last record, so it must be moved back before
// it is read again, as FillRows does. A failure part way undoes all the updates.
int UpdateAgesAndService(CDbConnection& conn, CRecordset& rs, const QDate& today)
{
    if (rs.IsEmpty())
        return 0;
    const bool hasAge = rs.HasField(QStringLiteral("出生日期")) && rs.HasField(QStringLiteral("年龄"));
    const bool hasService = rs.HasField(QStringLiteral("入厂日期")) && rs.HasField(QStringLiteral("工龄"));
    if (!hasAge && !hasService)
        return 0;
    CUnitOfWork work(conn);
    int changed = 0;
    // writes the whole years from a date field into a count field; true when it changed
    auto refresh = [&](const QString& dateField, const QString& yearsField, int (*yearsOn)(const QDate&, const QDate&)) {
        const QDate from = DateOf(RecordFields::Text(rs, dateField));
        if (!from.isValid() || from.year() <= 0)
            return false;
        const QString years = QString::number(yearsOn(from, today));
        // Comparing first spares the database an update for each record whose number has not
        // changed since the last run.
        if (RecordFields::Text(rs, yearsField) == years)
            return false;
        RecordFields::Write(rs, yearsField, years);
        return true;
    };
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        bool dirty = false;
        if (hasAge)
            dirty |= refresh(QStringLiteral("出生日期"), QStringLiteral("年龄"), AgeOn);
        if (hasService)
            dirty |= refresh(QStringLiteral("入厂日期"), QStringLiteral("工龄"), ServiceYearsOn);
        if (dirty) {
            rs.Update();
            ++changed;
        }
    }
    work.Commit();
    return changed;
}

int AddGridRow(CBaseDataSheet& sheet, const QString& category, const QString& dateToText)
{
    const int n = sheet.AppendRow();
    for (int c = 1; c < sheet.cols.size(); ++c) {
        const QString& t = sheet.cols[c].title;
        // Goes by the shown title, not the field name, so a changed title file decides which
        // columns are filled in.
        if (t.contains(QStringLiteral("类别")))
            sheet.Cell(n, c) = category;
        else if (t.startsWith(QStringLiteral("仓库代号")) && n > 0)
            sheet.Cell(n, c) = sheet.Cell(n - 1, c);
    }
    // A text other than a date in dateToText becomes the content of column 3. It is set last and
    // so replaces what the loop put there.
    if (!RecordFields::IsDateText(dateToText) && sheet.cols.size() > 3)
        sheet.Cell(n, 3) = dateToText;
    return n;
}

QVector<int> RenameCategoryInRows(CBaseDataSheet& sheet, const QString& oldPath, const QString& newPath)
{
    QVector<int> changed;
    const int c = sheet.ColumnOf(CategoryField(sheet.table));
    // An empty old path has to be stopped here, since every cell contains the empty text.
    if (oldPath.isEmpty() || c < 0 || oldPath == newPath)
        return changed;
    for (int r = 0; r < sheet.RowCount(); ++r) {
        QString& cell = sheet.Cell(r, c);
        // Replaces the old text wherever it stands in the cell, so categories below the renamed
        // one follow: with 五金 renamed to 金属, 五金螺丝 becomes 金属螺丝. Only the grid changes; the
        // returned row numbers can go to StoreRowsByKey.
        if (cell.contains(oldPath)) {
            cell.replace(oldPath, newPath);
            changed << r;
        }
    }
    return changed;
}

} // namespace BaseData

namespace BaseData {

int PlaceProcesses(CDbConnection& conn, const QString& category, QStringList* notices)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 工序 Where 工序类别 LIKE ?"), {category + QLatin1Char('%')});
    if (!rs.IsEOF()) {
        const QString code = RecordFields::Text(rs, QStringLiteral("仓库代号"));
        // The first match only tells the warehouse. All processes of that warehouse are then read,
        // whatever their category, since they share one layout. The code is copied out before the
        // same recordset is opened again.
        rs.Open(conn, QStringLiteral("SELECT * FROM 工序 Where 仓库代号=?"), {code});
    }
    struct Slot {
        int x = -1, y = -1, order = -1;
    };
    std::array<Slot, 100> boxes;
    int column = 1, line = 0, moved = 0;
    // A missing or unreadable number counts as 0, so processes never placed all start out at 0, 0.
    auto number = [&](const char* field) { return ValueText::ReadStored(RecordFields::Text(rs, QString::fromUtf8(field))).value_or(0.0); };
    // the notices are told after the commit: no message box while the unit of work is open
    QStringList found;
    CUnitOfWork work(conn);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString cat = RecordFields::Text(rs, QStringLiteral("工序类别"));
        // Possible because the second query no longer filters by category.
        if (!cat.contains(category))
            found << QStringLiteral("“") + cat + QStringLiteral("-") + RecordFields::Text(rs, QStringLiteral("名称"))
                           + QStringLiteral("”需要重新归类(检查仓库号和排序号)！");
        const int x = int(number("x")), y = int(number("y")), order = int(number("排序号"));
        for (Slot& s : boxes) {
            // A slot with -1 in all three is free, and reaching one means no earlier process holds
            // this position: the process keeps its place and is noted there.
            if (s.order == -1 && s.x == -1 && s.y == -1) {
                s = {x, y, order};
                break;
            }
            // Compared with every slot passed on the way, so one process can add several notices;
            // a repeated number is reported but not changed.
            if (s.order == order)
                found << QString::number(order) + QStringLiteral("排序号有重复！");
            // A taken position moves the later process: of two at 0, 0 the first stays and the
            // second is stored at x 1, y 0.
            if (s.x == x && s.y == y) {
                s.x = column++;
                if (column > 10)
                    ++line;
                s.y = line;
                rs.SetValue(QStringLiteral("x"), s.x);
                rs.SetValue(QStringLiteral("y"), s.y);
                rs.Update();
                ++moved;
                break;
            }
        }
    }
    work.Commit();
    if (notices)
        *notices << found;
    // Counts the moved processes only; with no process in the category it is 0 and nothing is
    // written.
    return moved;
}

} // namespace BaseData

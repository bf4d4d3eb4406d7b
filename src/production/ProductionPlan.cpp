/*
 * Builds the queries on 生产计划单, maps its columns to grid columns and writes edited cells back.
 * PlanLayout fixes the column order and ReadRows follows it, so an index c means the same column
 * in fields, titles, widths and row texts. Save checks every cell before it writes, then reads
 * each record again and leaves those that are gone or changed. The remaining functions keep the
 * process names file and work out schedule dates. Nothing is remembered between calls: connection,
 * layout and names are passed in.
 */
#include "production/ProductionPlan.h"

#include "core/Utf8.h"
#include "production/ProdOrderSave.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"

#include <QFileInfo>

#include <cmath>

namespace ProductionPlan {

using ProdOrderSave::FieldOf;
using ProdOrderSave::SameAsShown;

namespace {

// Midnight of the day, the bound on both sides of the range in DayRows.
QDateTime DayStart(const QDate& d)
{
    return QDateTime(d, QTime(0, 0, 0));
}

} // namespace

QString OpenRefusal(int rights, bool tradingEdition)
{
    // The order of the tests matters: an administrator passes without the production bit or a
    // warehouse.
    if (IsAdministrator(rights))
        return {};
    if (!(rights & RIGHT_PRODUCTION))
        return NoRightText();
    if (!tradingEdition) {
        // Any one warehouse bit is enough; the trading edition skips this test.
        bool any = false;
        for (int i = 0; i < RIGHTS_WAREHOUSE_SLOTS; ++i)
            any = any || (rights & WarehouseBit(i)) != 0;
        if (!any)
            return NoRightText();
    }
    return {};
}

// ---- Queries ------------------------------------------------------------------------------

SqlText DayRows(const QDate& day, DateKind kind, bool ordered)
{
    const QString field = kind == DateKind::Release ? T("下单日期") : T("验收日期");
    // The range includes the first midnight and excludes the next, so times of day do not matter:
    // for 2024-03-05 a record of 23:59 is in and one of 2024-03-06 00:00 is out. The second sort
    // field keeps rows of one order in a steady sequence.
    return {T("SELECT * FROM 生产计划单 WHERE (") + field + T(">=?) AND (") + field + T("<?) ORDER BY ") +
                (ordered ? T("生产单编码, 编号") : T("编号")),
            {DayStart(day), DayStart(day.addDays(1))}};
}

SqlText FindRows(const QString& text, const QDate& day, DateKind kind)
{
    if (text.trimmed().isEmpty())
        return DayRows(day, kind, false);
    const auto order = ValueText::ReadStoredInteger(QStringView(text));
    // Text that is not a whole number still yields a valid query, one that matches nothing, so the
    // caller needs no special case.
    if (!order)
        return {T("SELECT * FROM 生产计划单 WHERE 1=0"), {}};
    return {T("SELECT * FROM 生产计划单 WHERE 生产单编码=? ORDER BY 编号"), {*order}};
}

// ---- Columns ------------------------------------------------------------------------------

int Layout::ColumnOfName(const QString& name) const
{
    // Gives -1 for an unknown name; 0 is the row-number column, not a field.
    return int(fields.indexOf(name));
}

Layout PlanLayout(const QVector<CDbField>& columns, const QStringList& processNames)
{
    // Indexed by grid column, for columns 0 to 15 only. Width 0 hides a column such as the key
    // while code can still read its text.
    static const int kWidths[] = {40, 0, 80, 50, 0, 80, 140, 80, 50, 100, 80, 100, 0, 50, 80, 50};
    Layout l;
    l.fields << T("序号");
    l.titles << T("序号");
    l.width.push_back(kWidths[0]);
    // At most 38 fields are shown. Grid columns start at 1, so column c shows columns[c - 1].
    const int n = std::min<int>(int(columns.size()), 38);
    for (int c = 1; c <= n; ++c) {
        const CDbField& f = columns[c - 1];
        l.fields << f.name;
        QString title = f.name;
        int width = 0;
        if (c < 16) {
            width = kWidths[c];
        } else if (c <= 22) {
            width = 50;
            // Column 16 takes name 0 and column 22 name 6; value() gives an empty title when the
            // list is shorter.
            title = processNames.value(c - 16);
        } else if (c == ColLine) {
            width = 0;
        } else {
            // Ten pixels for each byte of the longer of content and name, up to 150: size 4 with a
            // name of 8 bytes gives 80, size 50 gives 150.
            width = std::min(150, 10 * std::max(f.definedSize, Gbk::ByteLength(f.name)));
        }
        // Only the title changes; fields keeps the real name, which saving needs.
        if (c == ColOrder)
            title = T("单号");
        l.titles << title;
        l.width.push_back(width);
    }
    return l;
}

QStringList StatusChoices()
{
    return {T("已下单"), T("已下料"), T("已完成"), T("已取消"), T("已发货")};
}

std::vector<QStringList> ReadRows(CRecordset& rs, const Layout& layout)
{
    // The positions are looked up once, not for each record. A field missing from the result has a
    // negative index and gives an empty text, so later columns do not shift.
    std::vector<int> index;
    for (int c = 1; c <= layout.Fields(); ++c)
        index.push_back(rs.FieldIndex(layout.fields[c]));
    std::vector<QStringList> rows;
    if (rs.IsEmpty())
        return rows;
    rs.MoveFirst();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList row;
        row.reserve(layout.Fields() + 1);
        // Fills slot 0, the row-number column, so that row[c] belongs to grid column c.
        row << QString();
        for (int i : index)
            row << (i < 0 ? QString() : RecordFields::Text(rs, i));
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- Saving and deleting ------------------------------------------------------------------

SaveReport Save(CDbConnection& conn, const std::vector<RowEdit>& rows)
{
    SaveReport report;
    const QString table = T("生产计划单");
    const QVector<CDbField>& columns = conn.Columns(table);
    // check every edited cell first
    for (const RowEdit& r : rows) {
        // The write loop skips the same rows, so a row that will not be stored cannot refuse the
        // others.
        if (r.key.trimmed().isEmpty())
            continue;
        for (const CellEdit& c : r.cells) {
            const CDbField* f = FieldOf(columns, c.field);
            if (!f || f->autoNumber)
                continue;
            // Blank cells are checked too, because here an emptied cell is written.
            if (const Values::CValueRefusal refusal = Values::CheckColumn(*f, c.text, r.row - 1)) {
                report.outcome = CSaveOutcome::Refusal(refusal.message, r.row - 1, f->name);
                return report;
            }
        }
    }
    QStringList notices;
    // Adds each text once but records every row that is kept.
    auto notice = [&](const QString& text, int row) {
        if (!notices.contains(text))
            notices << text;
        report.keptRows.push_back(row);
    };
    try {
        CUnitOfWork work(conn);
        for (const RowEdit& r : rows) {
            if (r.key.trimmed().isEmpty() || r.cells.empty())
                continue;
            const auto key = ValueText::ReadStoredInteger(QStringView(r.key));
            CRecordset rs;
            if (key)
                rs.Open(conn, T("SELECT * FROM 生产计划单 WHERE 编号=?"), {*key});
            // Without a key the recordset was never opened, so the key is tested before IsEOF.
            if (!key || rs.IsEOF()) {
                notice(T("未找到编号"), r.row);
                continue;
            }
            bool changed = false;
            // One edited field that no longer matches the fill keeps the whole row from being
            // written.
            for (const CellEdit& c : r.cells)
                if (FieldOf(columns, c.field) && !SameAsShown(RecordFields::Text(rs, c.field), c.original))
                    changed = true;
            if (changed) {
                notice(RowChangedByOthersText(), r.row);
                continue;
            }
            for (const CellEdit& c : r.cells) {
                const CDbField* f = FieldOf(columns, c.field);
                if (!f || f->autoNumber)
                    continue;
                // No test for blank here, unlike the order grids: an emptied cell clears its
                // field.
                rs.SetValue(f->name, Values::ColumnValue(*f, c.text));
            }
            if (rs.IsEditing())
                rs.Update();
            ++report.written;
        }
        work.Commit();
    } catch (const CDbException& e) {
        // Commit was not reached, so the counts gathered so far no longer hold.
        report.written = 0;
        report.keptRows.clear();
        report.outcome = CSaveOutcome::Failure(e.Description());
        return report;
    }
    report.outcome = CSaveOutcome::Done(notices.join(QLatin1Char('\n')));
    return report;
}

QString DeleteQuestion()
{
    return T("确实要删除吗？");
}

CSaveOutcome Delete(CDbConnection& conn, const QString& key, CSaveQuestions& ask)
{
    if (!ask.Confirm(DeleteQuestion()))
        return CSaveOutcome::Stop();
    const auto k = ValueText::ReadStoredInteger(QStringView(key));
    // A row without a readable key has no record to delete, so this is not an error. A record
    // already gone also ends in Done, as the number of deleted rows is not looked at.
    if (!k)
        return CSaveOutcome::Done();
    try {
        conn.Execute(T("DELETE FROM 生产计划单 WHERE 编号=?"), {*k});
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

// ---- Process names ------------------------------------------------------------------------

QString ProcessNamesPath(const QString& dataDir)
{
    // Joined without a separator, so dataDir must already end with one.
    return dataDir + T("工序名称.txt");
}

bool EnsureProcessNamesFile(const QString& dataDir)
{
    const QString path = ProcessNamesPath(dataDir);
    // An existing file is never overwritten, which keeps the names the operator entered.
    if (QFileInfo::exists(path))
        return true;
    return TextFile::WriteLines(path,
                                {T("裁剪"), T("缝纫"), T("下弯料"), T("下直料"), T("组装"), T("打底"), T("扪工")},
                                LineEnd::CrLf);
}

bool ReloadProcessNames(const QString& dataDir, QString (&processNames)[8], int& processCount)
{
    bool ok = false;
    const QStringList names = TextFile::ReadNonBlankLines(ProcessNamesPath(dataDir), 7, true, &ok);
    // Leaves before anything is assigned, so a failed read keeps the old names and count.
    if (!ok)
        return false;
    int n = 0;
    for (const QString& name : names)
        processNames[n++] = name;
    processCount = n;
    // Three names fill slots 0 to 2, slot 3 becomes 入库 and slots 4 to 7 keep their content.
    // processCount is then 3, without 入库.
    if (n < 8)
        processNames[n] = T("入库");
    return true;
}

// ---- Scheduling ---------------------------------------------------------------------------

QStringList ScheduleDates(const QDate& release, const std::array<int, 7>& days)
{
    // Keeps the order of days, which matches the process columns. The year is dropped: a release
    // on 2024-12-15 with 30 days gives "01-14".
    QStringList out;
    for (int d : days)
        out << release.addDays(d).toString(QStringLiteral("MM-dd"));
    return out;
}

} // namespace ProductionPlan

#include "staff/PlanRules.h"

#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "common/BomTree.h"
#include "common/PlanExplosion.h"
#include "core/VendaronApp.h"
#include "save/StockWriter.h"
#include "staff/MonthTableRules.h"

namespace PlanRules {

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

qlonglong WholeOf(const QString& text)
{
    return ValueText::LeadingInteger(text);
}

// Carries one row over: the product's fields, and value into the target field.
void CarryOver(CDbConnection& conn, const QString& target, qlonglong code, const CRecordset& from,
               const QString& field, const QVariant& value)
{
    CRecordset rs;
    rs.Open(conn, T("select * from ") + target + T(" where 产品编码=?"), {code});
    if (rs.IsEOF())
        rs.AddNew();
    rs.SetValue(T("产品编码"), code);
    rs.SetValue(T("产品类别"), from.GetValue(T("产品类别")));
    rs.SetValue(T("产品名称"), from.GetValue(T("产品名称")));
    const QVariant order = from.GetValue(T("排序号"));
    if (!order.isNull() && !order.toString().trimmed().isEmpty())
        rs.SetValue(T("排序号"), order);
    rs.SetValue(field, value.isNull() ? QVariant(0) : value);
    rs.Update();
}

} // namespace

bool DayShaded(int year, int month, int col)
{
    const QDate first(year, 1, 1);
    const QDate day = QDate(year, month, 1).addDays(col - 6);
    const qint64 d = first.daysTo(day);
    const int w0 = first.dayOfWeek() % 7; // Sunday 0 … Saturday 6
    const qint64 week = (d + w0 + 7) / 7;
    return week % 2 == 1;
}

bool PlanDiffers(const QStringList& row, bool dayPlan)
{
    const int last = dayPlan ? 36 : 17;
    qlonglong sum = 0;
    for (int c = 6; c <= last; ++c)
        if (!row.value(c).trimmed().isEmpty())
            sum += WholeOf(row.value(c));
    return WholeOf(row.value(5)) != sum;
}

void AutoSpread(QVector<QStringList>& rows)
{
    int counter = 0;
    for (QStringList& row : rows) {
        while (row.size() < 37)
            row << QString();
        if (row[5].trimmed().isEmpty())
            continue;
        const qlonglong plan = WholeOf(row[5]);
        int v[31] = {};
        if (plan > 31) {
            for (int& x : v)
                x = int(plan / 31);
            for (int j = 0; j < plan % 31; ++j)
                ++v[j];
        } else if (plan >= 1) {
            int t = counter <= 6 ? counter : 0;
            counter = t + 1;
            const int step = int(31 / plan);
            for (int i = 0; i < plan; ++i) {
                if (t >= 31)
                    t = 0;
                v[t] = 1;
                t += step;
            }
        }
        for (int j = 0; j < 31; ++j)
            row[6 + j] = v[j] ? QString::number(v[j]) : QString();
    }
}

void Synchronise(CDbConnection& conn, const MonthTable::Table& loaded, int month)
{
    if (month < 1 || month > 12)
        return;
    const bool monthPlan = loaded.mode == MonthTable::Mode::MonthPlan;
    const QString monthField = QString::number(month) + T("月");
    const MonthTable::Query q = MonthTable::RowsQuery(loaded.name, loaded.categoryPath);
    CRecordset rs;
    rs.OpenReadOnly(conn, q.sql, q.params);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QVariant code = rs.GetValue(T("产品编码"));
        const std::optional<qlonglong> whole = ValueText::ReadStoredInteger(code.toString());
        if (code.isNull() || !whole)
            continue;
        if (monthPlan)
            CarryOver(conn, T("生产计划表"), *whole, rs, T("月计划"), rs.GetValue(monthField));
        else
            CarryOver(conn, T("生产计划月表"), *whole, rs, monthField, rs.GetValue(T("月计划")));
    }
}

CSaveOutcome GeneratePurchasePlan(CDbConnection& conn, const QVector<QStringList>& rows, CSaveQuestions& ask,
                                  const QDate& today)
{
    if (!ask.Confirm(T("此操作将删除采购明细中编码为1的记录，确定吗？")))
        return CSaveOutcome::Stop();
    QString notice;
    try {
        // the explosion first: it only reads (stock is netted in memory)
        CPlanExplosion run(conn, PlanVariant::Monthly);
        for (const QStringList& row : rows) {
            QString name = row.value(4);
            const qsizetype paren = name.indexOf(QLatin1Char('('));
            if (paren > 0)
                name.truncate(int(paren));
            const double qty = CellNumber(row.value(5));
            if (qty == 0)
                continue;
            bool opened = false;
            const CBomTree tree = LoadBomTree(name, row.value(2).trimmed(), T("全部"), &opened);
            if (!opened) {
                if (notice.isEmpty())
                    notice = name + T(":无成本核算数据！");
                continue;
            }
            run.Explode(tree, qty);
        }

        CUnitOfWork work(conn);
        CRecordset header;
        header.Open(conn, T("SELECT * FROM 采购单 WHERE 采购单编码=1"), {}, adOpenStatic);
        if (header.IsEOF()) {
            header.AddNew();
            header.SetValue(T("采购单编码"), 1); // the plan order keeps key 1
        }
        header.SetValue(T("日期"), today.toString(QStringLiteral("yyyy-MM-dd")));
        header.SetValue(T("经手人"), theApp.m_strUser);
        header.Update();
        conn.Execute(T("DELETE FROM 采购明细 WHERE 采购单编码=1"));
        CRecordset lines;
        lines.Open(conn, T("SELECT * FROM 采购明细 WHERE 1=0"), {}, adOpenStatic);
        for (const QStringList& cells : run.m_lines)
            AddPlanLine(lines, cells);
        StockWriter::RepairMarkedStock(conn); // the stock marked by older runs, inside this unit of work
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done(notice);
}

} // namespace PlanRules

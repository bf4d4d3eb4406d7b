/*
 * Selects production orders and their lines, computes the purchase list they call for, and stores
 * that list as one purchase order. The text from OrderQuery is used in two ways: the status filter
 * is appended to it for the order list, and StatusLineQuery embeds it as a subquery for the lines.
 * ComputePlan first resolves the bill of materials of each line, then lets one CPlanExplosion run
 * gather the purchase lines in the order of the input. SavePlan checks such lines before it opens
 * its unit of work, then writes header and lines together.
 */
#include "purchasing/PurchasePlanGen.h"

#include "save/PlanOrder.h"
#include "save/Values.h"

#include "common/PlanExplosion.h"
#include "core/LongJob.h"
#include "core/Rights.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/BillHeader.h"
#include "save/StockWriter.h"

#include <QHash>
#include <QPair>

namespace PlanGen {

namespace {

// Order lines: 生产明细 positions the computation reads.
enum : int { LineOrder = 2, LineCode = 3, LineCategory = 4, LineName = 5, LineUnit = 6, LineQty = 7, LineWarehouse = 22 };

// Rows shorter than expected read as blank cells, so a line with few columns does not stop the
// computation.
QString Cell(const QStringList& cells, int col)
{
    return col < cells.size() ? cells[col] : QString();
}

// Picks the columns whose texts SavePlan checks as numbers; cells of other types are not checked
// there.
bool IsNumberType(int type)
{
    switch (type) {
    case adSmallInt:
    case adInteger:
    case adBigInt:
    case adSingle:
    case adDouble:
    case adCurrency:
        return true;
    default:
        return false;
    }
}

} // namespace

QString RightsRefusal(int rights, bool tradingEdition)
{
    if (!HasRight(RIGHT_PRODUCTION_QUERY, rights))
        return NoRightText();
    // The trading edition skips the warehouse demand altogether; otherwise an operator who is not
    // the administrator needs at least one warehouse right.
    if (!tradingEdition && !IsAdministrator(rights) && !HasAnyWarehouseRight(rights))
        return NoRightText();
    return {};
}

PlanQuery OrderQuery()
{
    PlanQuery q;
    if (IsAdministrator() || g_nWarehouseCount <= 0) {
        q.sql = QStringLiteral("SELECT * FROM 生产单 where 1=1 ");
        return q;
    }
    QStringList terms;
    for (int i = 0; i < qMin(g_nWarehouseCount, int(RIGHTS_WAREHOUSE_SLOTS)); ++i)
        if (HasWarehouseRight(i)) {
            terms << QStringLiteral("仓库代号=?");
            q.params << g_strWarehouseCode[i];
        }
    // All three forms must begin with exactly "SELECT * FROM 生产单", since StatusLineQuery replaces
    // that text. The brackets keep the OR terms together when a status filter is appended with
    // AND.
    q.sql = terms.isEmpty() ? QStringLiteral("SELECT * FROM 生产单 where 1=0 ")
                            : QStringLiteral("SELECT * FROM 生产单 Where (") + terms.join(QStringLiteral(" OR ")) +
                                  QStringLiteral(") ");
    return q;
}

QString StatusFilter(int status)
{
    switch (status) {
    case 0: return QStringLiteral(" AND 完成情况='未下单' ");
    case 1: return QStringLiteral(" AND 完成情况='已下料'");
    case 2: return QStringLiteral(" AND 完成情况='已完成'");
    case 3: return QStringLiteral(" AND 完成情况='已取消'");
    case 4: return QStringLiteral(" AND 完成情况='已发货'");
    case 5: return QStringLiteral(" AND  完成情况='已下单' ");
    case 6: return QStringLiteral(" AND (完成情况='未下单' OR 完成情况='已下单') ");
    // An unknown status adds no filter, so the order list stays whole, while StatusLineQuery
    // answers the same status with no lines.
    default: return {};
    }
}

PlanQuery StatusLineQuery(int status, const PlanQuery& orderQuery)
{
    // The position in this table is the status number, so its order has to stay in step with the
    // cases of StatusFilter.
    static const char* const kWhere[] = {
        "完成情况='未下单'", "完成情况='已下料'", "完成情况='已完成'", "完成情况='已取消'",
        "完成情况='已发货'", "完成情况='已下单'", "(完成情况='未下单' OR 完成情况='已下单')",
    };
    PlanQuery q;
    if (status < 0 || status > 6) {
        q.sql = QStringLiteral("SELECT * FROM 生产明细 where 1=0");
        return q;
    }
    q.sql = QStringLiteral("SELECT * FROM 生产明细 where ") + QString::fromUtf8(kWhere[status]);
    // only the lines of orders the operator may see
    QString orders = orderQuery.sql;
    // IN compares with a single column, so the star is narrowed to the order code. Status 1 with
    // two warehouses gives: 完成情况='已下料' AND 生产单编码 IN (SELECT 生产单编码 FROM 生产单 Where (仓库代号=? OR
    // 仓库代号=?)).
    orders.replace(QStringLiteral("SELECT * FROM 生产单"), QStringLiteral("SELECT 生产单编码 FROM 生产单"));
    q.sql += QStringLiteral(" AND 生产单编码 IN (") + orders.trimmed() + QStringLiteral(")");
    // The status is written into the text as a literal, so the only question marks are those of
    // the order query and its values fit unchanged.
    q.params = orderQuery.params;
    return q;
}

PlanQuery OrderLineQuery(const QString& orderCode)
{
    bool ok = false;
    const qint64 code = orderCode.trimmed().toLongLong(&ok);
    if (!ok)
        return {QStringLiteral("SELECT * FROM 生产明细 where 1=0"), {}};
    return {QStringLiteral("SELECT * FROM 生产明细 WHERE 生产单编码=?"), {code}};
}

QVector<QStringList> ComputePlan(CDbConnection& conn, const QString& branch, const QVector<QStringList>& orderLines,
                                 CJobProgress* job,
                                 QStringList* notices)
{
    constexpr int kStopEvery = 64;
    const qint64 n = orderLines.size();
    if (job)
        job->SetStage(QStringLiteral("正在读取产品构成"), n);
    // Has to come before the explosion run, so that the computation starts from repaired stock.
    StockWriter::RepairMarkedStock(conn, branch);
    CPlanExplosion run(conn, PlanVariant::Screen);
    if (notices)
        run.m_notify = [notices](const QString& text) { *notices << text; };
    // every bill of materials first, so that their products are read at once; a product
    // ordered on many lines has its file read once
    std::vector<CBomTree> trees;
    std::vector<int> treeOf; // per order line: its tree, -1 without a bill of materials
    QHash<QPair<QString, QString>, int> known;
    std::vector<const CBomTree*> found;
    QStringList codes;
    // This reservation is required, not just faster: found keeps pointers into trees, and a
    // reallocation would leave them dangling. Each order line adds one tree at most, so n places
    // are enough.
    trees.reserve(size_t(n));
    treeOf.reserve(size_t(n));
    for (qint64 i = 0; i < n; ++i) {
        if (job && i % kStopEvery == 0) {
            job->ThrowIfStopAsked();
            job->SetProgress(i, n);
        }
        const QStringList& line = orderLines[int(i)];
        const QString name = Cell(line, LineName);
        // The key is name and code together, so lines with the same name but different codes each
        // load their own tree.
        const QPair<QString, QString> key(name, Cell(line, LineCode));
        auto it = known.constFind(key);
        if (it == known.constEnd()) {
            bool ok = false;
            CBomTree tree = LoadBomTree(name, key.second, name, &ok);
            int index = -1;
            if (ok) {
                trees.push_back(std::move(tree));
                index = int(trees.size()) - 1;
                found.push_back(&trees.back());
            }
            // A failed load is remembered too, as -1, so a product without a bill of materials is
            // not looked up again. Lines A, B, A with none for B give one tree, treeOf = 0, -1, 0
            // and B's code in codes.
            it = known.insert(key, index);
        }
        treeOf.push_back(*it);
        if (*it < 0)
            codes << key.second;
    }
    run.Prefetch(found, codes);
    if (job)
        job->SetStage(QStringLiteral("正在计算采购单"), n);
    for (qint64 i = 0; i < n; ++i) {
        if (job && i % kStopEvery == 0) {
            job->ThrowIfStopAsked();
            job->SetProgress(i, n);
        }
        const QStringList& line = orderLines[int(i)];
        const QString qtyText = Cell(line, LineQty);
        // The second pass keeps the order of the input lines. A line with a tree is exploded by
        // its quantity; one without is handed over as it stands, with its own name, unit and
        // warehouse.
        if (const int t = treeOf[size_t(i)]; t >= 0)
            run.Explode(trees[size_t(t)], CellNumber(qtyText));
        else
            run.AddUnplannedLine(Cell(line, LineCode), Cell(line, LineCategory), Cell(line, LineName),
                                 Cell(line, LineUnit), qtyText, Cell(line, LineWarehouse));
    }
    QVector<QStringList> lines = std::move(run.m_lines);
    FinishPlanLines(lines);
    return lines;
}

CSaveOutcome SavePlan(CDbConnection& conn, const QString& user, QVector<QStringList>& lines, QString* key)
{
    if (lines.isEmpty())
        return CSaveOutcome::Stop();
    try {
        const QVector<CDbField> fields = conn.Columns(QStringLiteral("采购明细"));
        // every question before the first write
        for (const QStringList& cells : lines)
            for (int pos = 2; pos <= fields.size() && pos < cells.size(); ++pos) {
                const QString text = cells[pos].trimmed();
                // Order and date are left unchecked because both are overwritten with the header's
                // values before the line is written.
                if (text.isEmpty() || pos == PlanCol::Order || pos == PlanCol::Date)
                    continue;
                bool ok = true;
                if (IsNumberType(fields[pos - 1].type))
                    ok = Values::Number(text, Values::LimitOf(fields[pos - 1].name)).has_value();
                if (!ok)
                    return CSaveOutcome::Refusal(text + QStringLiteral("数字中有非法字符！"), -1, fields[pos - 1].name);
            }
        // Read once, so that the header and all its lines carry the same date even when the save
        // runs across midnight.
        const QString today = HeaderToday();
        CUnitOfWork work(conn);
        // The header is taken inside the unit of work, so it is given up together with the lines
        // when one of them fails. Supplier and warehouse come from the first line, which must
        // therefore reach those positions.
        const QString taken = TakeBillHeader(conn, BillHeaderKind::PurchaseOrder(),
                                             {{QStringLiteral("日期"), today},
                                              {QStringLiteral("经手人"), user},
                                              {QStringLiteral("供应商"), lines[0][PlanCol::Supplier]},
                                              {QStringLiteral("仓库代号"), lines[0][PlanCol::Warehouse]}});
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT * FROM 采购明细 WHERE 1=0"), {}, adOpenStatic);
        // The work is done on a copy, and the caller's lines are replaced only after the commit;
        // after a failure they still hold what was passed in.
        QVector<QStringList> stored = lines;
        for (QStringList& cells : stored) {
            cells[PlanCol::Order] = taken;
            cells[PlanCol::Date] = today;
            AddPlanLine(rs, cells);
        }
        work.Commit();
        lines = stored;
        if (key)
            *key = taken;
        return CSaveOutcome::Done();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
}

} // namespace PlanGen

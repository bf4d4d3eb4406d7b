/*
 * Builds databases filled with made-up shop records for the bench and keeps them between runs, as
 * files or on a PostgreSQL server. A Spec gives the row counts, and each value is worked out from
 * its row's number and the current day, so the same Spec gives the same rows again on the same
 * day. CachedAccountSet and CachedServerAccountSet look for a kept set under a name made from the
 * Spec and otherwise make one: schema first, then Fill, then a rename to the final name once it is
 * complete. WorkingCopy and ServerWorkingCopy clone a kept set for a run that writes.
 * SaveStockBill then writes one stock bill through recordsets, using the same product numbering as
 * Fill.
 */
#include "BenchData.h"

#include "core/SchemaUpgrade.h"
#include "core/VendaronApp.h"
#include "db/DbOpen.h"
#include "db/PgEngine.h"
#include "db/Recordset.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <cstdio>

namespace BenchData {

// With no bills of either kind the movements all carry bill 0. Only products 1 to 1000 get a stock
// row, because Fill shares the 1000 rows out over 100000 products.
Spec CatalogueOnly(int movements)
{
    Spec s;
    s.products = 100000;
    s.stockRows = 1000;
    s.movements = movements;
    s.stockBills = 0;
    s.salesBills = 0;
    s.categories = 50;
    return s;
}

// Zeroes the counts that this bench does not want; fields not named here keep the defaults of
// Spec.
Spec ProductsOnly(int products)
{
    Spec s;
    s.products = products;
    s.stockRows = 0;
    s.movements = 0;
    s.stockBills = 0;
    s.salesBills = 0;
    return s;
}

// The sales alone come to 54096 × 6 = 324576 lines. Of the 300000 work records 8960 stay open, the
// proportion that OpenWorkRecords scales from.
Spec FullShop()
{
    Spec s;
    s.salesBills = 54096;
    s.linesPerSalesBill = 6;
    s.purchaseBills = 5000;
    s.journalRows = 150000;
    s.employees = 200;
    s.orders = 6000;
    s.linesPerOrder = 3;
    s.processes = kWorkProcesses;
    s.workRecords = 300000;
    s.monthlySalesRows = 64906;
    return s;
}

// 200 stock rows over 200 products give one row per product.
Spec SmallShop()
{
    Spec s = ProductsOnly(200);
    s.stockRows = 200;
    s.categories = 10;
    return s;
}


QString CachedSetFile(const Spec& spec, bool withIndexes);

// Read once and kept for the life of the process, so a run that passes midnight still uses one day
// for the names of the sets and the dates in their rows.
QDate Today()
{
    static const QDate today = QDate::currentDate();
    return today;
}

// The extra day makes the span end today without counting the same calendar day twice: Days() is
// then 1095 or 1096, depending on whether a leap day falls inside.
QDate FirstDay()
{
    return Today().addYears(-3).addDays(1);
}

// Counts both ends, so day numbers from 0 to Days() - 1 added to FirstDay() reach exactly today.
int Days()
{
    return int(FirstDay().daysTo(Today())) + 1;
}

namespace {

// One prepared INSERT of the layer, stepped once per row.
class CInserter {
public:
    // Translates and prepares the statement once, which is what makes large fills affordable. The
    // connection is held by reference and must outlive the inserter, because the destructor hands
    // the statement back to it.
    CInserter(CDbConnection& conn, const QString& sql) : m_conn(conn), m_stmt(conn.PrepareTranslated(conn.Translate(sql))) {}
    ~CInserter() { m_conn.ReleaseStatement(m_stmt); }
    CInserter(const CInserter&) = delete;
    CInserter& operator=(const CInserter&) = delete;
    // The values go to the question marks by position, so their order and number must match the
    // INSERT. The reset at the end readies the statement for the next row.
    void Row(const QVariantList& values)
    {
        m_conn.BindAll(m_stmt, values);
        m_conn.Step(m_stmt);
        m_stmt->Reset();
    }

private:
    CDbConnection& m_conn;
    CDbStatement* m_stmt;
};

// The first two levels of a category path; CategoryPrefix adds the third and Category the fourth.
const char* const kTops[] = {"成品/沙发", "成品/床垫", "原料/布料", "配件/五金"};
// Raise it whenever the generated rows change, so that cached sets are made again.
constexpr int kGeneratorVersion = 3;

// The environment variable VENDARON_BENCH_CACHE moves the kept sets elsewhere, otherwise they lie
// beside the program. The folder is created if needed, and the result ends in a slash so that a
// file name can be appended directly.
QString CacheDir()
{
    QString dir = QString::fromLocal8Bit(qgetenv("VENDARON_BENCH_CACHE"));
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/');
}

// Takes the sixth word, which is the name in "CREATE INDEX IF NOT EXISTS name ON …". One more word
// before it, such as UNIQUE, would shift the count. Callers put their own quotes round the result.
QString IndexName(const QString& statement)
{
    return statement.section(QLatin1Char(' '), 5, 5, QString::SectionSkipEmpty);
}

// The remainder keeps the time within ten hours from 08:00:00 to 17:59:59: 7200 gives 10:00:00 and
// 36001 gives 08:00:01. Callers can therefore pass a plain row number, which must not be negative.
// The fixed-width text sorts in time order.
QString Stamp(const QDate& d, int seconds)
{
    return QDateTime(d, QTime(8, 0).addSecs(seconds % 36000)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The part of the name for a production shop's records (empty without them, so that the
// sets made before these existed keep their names).
QString ShopName(const Spec& spec, QChar sep)
{
    // The lines per order are left out of the test because they change nothing when there are no
    // orders.
    if (!spec.employees && !spec.orders && !spec.processes && !spec.monthlySalesRows)
        return {};
    // For FullShop this starts e200o6000x3k and ends ms64906 followed by the separator.
    return QStringLiteral("e%1o%2x%3k%4ms%5")
               .arg(spec.employees)
               .arg(spec.orders)
               .arg(spec.linesPerOrder)
               .arg(spec.processes)
               .arg(spec.monthlySalesRows)
           + sep;
}

// The generator's version and the spec's sizes, in one name: the parts joined by sep.
QString SpecName(const Spec& spec, QChar sep)
{
    // the rows are dated up to the day of the run: a set made on another day is made again
    return QStringLiteral("g%10_v%1_p%2_w%3_r%4_m%5_b%6_s%7x%8_c%9_d")
               .replace(u'_', sep)
               .arg(SCHEMA_VERSION)
               .arg(spec.products)
               .arg(spec.warehouses)
               .arg(spec.stockRows)
               .arg(spec.movements)
               .arg(spec.stockBills)
               .arg(spec.salesBills)
               .arg(spec.linesPerSalesBill)
               .arg(spec.categories)
               .arg(kGeneratorVersion)
           + (spec.journalRows ? QStringLiteral("%1jr%2%1").arg(sep).arg(spec.journalRows) : QString())
           // sets without purchase bills keep the names they had before these existed
           + (spec.purchaseBills > 0 ? QStringLiteral("%1q%2%1").arg(sep).arg(spec.purchaseBills) : QString())
           + (spec.workRecords > 0 ? QStringLiteral("%1wr%2%1").arg(sep).arg(spec.workRecords) : QString())
           + ShopName(spec, sep)
           + (spec.openOrders > 0 ? QStringLiteral("oo%1%2").arg(spec.openOrders).arg(sep) : QString())
           + (spec.ordersToday > 0 ? QStringLiteral("ot%1%2").arg(spec.ordersToday).arg(sep) : QString())
           + (spec.afterSalesRows > 0 ? QStringLiteral("as%1%2").arg(spec.afterSalesRows).arg(sep) : QString())
           + Today().toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

// The index starts at 0 and the code at 1, so index 0 is "001".
QString WarehouseCode(int index)
{
    return QStringLiteral("%1").arg(index + 1, 3, 10, QLatin1Char('0'));
}

// Splits the leaves evenly over the four top paths. With 50 categories perTop is 12, so leaf 25 is
// 25 / 12 = 2, the third path, with number 25 % 12 = 1, "型号001". The remainder by 4 keeps leaves
// left over by the division inside the table, and the minimum of 1 avoids dividing by zero when
// there are fewer than four categories.
QString CategoryPrefix(const Spec& spec, int leaf)
{
    const int perTop = qMax(1, spec.categories / 4);
    return QString::fromUtf8(kTops[(leaf / perTop) % 4]) + QStringLiteral("/型号%1").arg(leaf % perTop, 3, 10, QLatin1Char('0'));
}

// Products count from 1 to spec.products, which keeps the leaf below spec.categories. With 100000
// products in 50 categories, products 1 to 2000 are leaf 0 and product 2001 is leaf 1. The
// multiplication is done in 64 bits so that large catalogues cannot overflow it.
QString Category(const Spec& spec, int product)
{
    // Catalogues are entered or imported category by category, so the products of one
    // category have neighbouring keys.
    const int leaf = int(qint64(product - 1) * spec.categories / spec.products);
    return CategoryPrefix(spec, leaf) + QStringLiteral("/Sofa");
}

// Movements count from 0 and products from 1. Movements go through the whole catalogue in turn, so
// each round of spec.products movements touches every product once.
int ProductOfMovement(const Spec& spec, int movement)
{
    return movement % spec.products + 1;
}

// Gives each round through the catalogue its own stretch of the three years, so a product's
// movements are spread over time and not bunched together. Take 1000 products, 3000 movements and
// 1096 days: there are 3 rounds of 365 days, and movement 2500 is in round 2, whose width is 1096
// - 730 = 366. Its day is 730 + 77500 % 366 = 1004.
QString MovementDate(const Spec& spec, int movement)
{
    const int rounds = qMax(1, spec.movements / spec.products);
    const int span = qMax(1, Days() / rounds);
    // Movements beyond the last full round are counted with that round, so the day range does not
    // run past today.
    const int round = qMin(movement / spec.products, rounds - 1);
    // the last round reaches today
    const int width = round == rounds - 1 ? qMax(1, Days() - round * span) : span;
    // The factor 31 scatters neighbouring movements over the days of their round. The outer
    // remainder matters when there are more rounds than days, where round * span would pass the
    // end. The int product holds up to about 69 million movements.
    const int day = (round * span + (movement * 31) % width) % Days();
    return Stamp(FirstDay().addDays(day), movement);
}

// Scales 8960 open records in 300000 to the size of the set and rounds down: 10000 records give
// 298. The 64-bit step is needed even at full size, since 300000 × 8960 is beyond a 32-bit int.
int OpenWorkRecords(const Spec& spec)
{
    return int(qint64(spec.workRecords) * 8960 / 300000);
}

namespace {

// The work records: one per process of a line in turn, dispatched day by day up to today;
// every one accepted a day later except the latest OpenWorkRecords(spec).
void FillWorkRecords(CDbConnection& conn, const Spec& spec)
{
    CInserter ins(conn, QStringLiteral(
        "INSERT INTO 工作记录 (序号, 工号, 姓名, 生产单序号, 工序编码, 工序名称, \"工资/工时\", 工时, 工资, 派工时间, "
        "验收时间, 半成品编码, 半成品名称, 产品总数, 合格数, 合格率, 消耗数, \"工资/产品\", 仓库代号, 备注, 成品名称, "
        "成品规格, 单据编号) VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?, 100, 0, ?, '001', '生产单', ?, ?, ?)"));
    // Kept as a 64-bit value so that (i - 1) * days below is worked out in 64 bits.
    const qint64 days = Days();
    const int open = OpenWorkRecords(spec);
    for (int i = 1; i <= spec.workRecords; ++i) {
        const int line = (i - 1) / 50 % kWorkLines + 1;
        const int process = (i - 1) % kWorkProcesses + 1;
        const int day = int((i - 1) * days / spec.workRecords);
        const QDate date = FirstDay().addDays(day);
        const QString dispatched = Stamp(date, i);
        // A null acceptance time marks an open record. At 300000 records with 8960 open, record
        // 291040 is the last accepted one.
        const QVariant accepted = i > spec.workRecords - open ? QVariant() : QVariant(Stamp(date.addDays(1), i));
        // One to five pieces at a rate of 0.5 to 3.5. Record 7 has 3 pieces at 3.5, so its wage is
        // 10.5.
        const double pieces = 1 + i % 5, rate = 0.5 + i % 4;
        const int product = line % qMax(1, spec.products) + 1;
        // Workers run from G001 to G200, written in the form of EmployeeNumber, so they match rows
        // of 员工 when the spec has at least 200 employees.
        ins.Row({i, QStringLiteral("G%1").arg(i % 200 + 1, 3, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i % 200 + 1),
                 line, process, QStringLiteral("工序%1").arg(process), pieces * rate, dispatched, accepted, product,
                 QStringLiteral("沙发%1").arg(product), pieces, pieces, rate, QStringLiteral("沙发%1").arg(product),
                 QStringLiteral("三人"), QString::number(line / 3 + 1)});
    }
}

// FillWorkRecords writes this form by itself; change both together or work records no longer match
// their employees.
QString EmployeeNumber(int employee)
{
    return QStringLiteral("G%1").arg(employee, 3, 10, QLatin1Char('0'));
}

// Order o (1-based) and its lines are dated at the o-th share of the three years.
QDate OrderDay(const Spec& spec, int order)
{
    // The last spec.ordersToday orders are all put on the current day, whatever their share would
    // give.
    if (order > spec.orders - spec.ordersToday)
        return Today();
    // With 6000 orders over 1096 days, order 3001 falls on day 3000 × 1096 / 6000 = 548.
    return FirstDay().addDays(qint64(order - 1) * Days() / qMax(1, spec.orders));
}

void FillEmployees(CDbConnection& conn, const Spec& spec)
{
    static const char* const kKinds[] = {"生产", "销售", "管理"};
    CInserter ins(conn, QStringLiteral(
        "INSERT INTO 员工 (员工编码, 姓名, 顺序, 出生日期, 工号, 员工类别, 仓库代号, 入厂日期, 工资, 工龄) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The birth day stays between 1 and 28, so the date is valid in every month. With no employees
    // the loop does not run and the table stays empty.
    for (int e = 1; e <= spec.employees; ++e)
        ins.Row({e, QStringLiteral("员工%1").arg(e), e, Stamp(QDate(1970 + e % 30, 1 + e % 12, 1 + e % 28), 0),
                 EmployeeNumber(e), QString::fromUtf8(kKinds[e % 3]), WarehouseCode(e % qBound(1, spec.warehouses, 8)),
                 Stamp(FirstDay().addDays(-(e % 2000)), 0), 3000.0 + e % 20 * 100, 1 + e % 10});
}

// Writes each order's head, its lines, and for each line one row of the production plan that
// points back to it. Products must be more than zero, since they are chosen by remainder.
void FillOrders(CDbConnection& conn, const Spec& spec)
{
    if (spec.orders <= 0)
        return;
    // The same limit of 8 as in Fill, so that orders name warehouses that Fill has created.
    const int w = qBound(1, spec.warehouses, 8);
    CInserter head(conn, QStringLiteral(
        "INSERT INTO 生产单 (生产单编码, 日期, 交货日期, 仓库代号, 经手人, 名称, 客户, 完成情况, 单据编号, 已收金额) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    CInserter line(conn, QStringLiteral(
        "INSERT INTO 生产明细 (序号, 生产单编码, 产品编码, 产品类别, 产品名称, 单位, 数量, 完成情况, 规格, 工序, "
        "仓库代号, 单价, 金额, 日期, 客户, 下单日期, 交货日期) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '0', ?, ?, ?, ?, ?, ?, ?)"));
    CInserter plan(conn, QStringLiteral(
        "INSERT INTO 生产计划单 (下单日期, 生产单编码, 产品编码, 订货单位, 型号, 规格, 单位, 数量, 订单日期, 预交期, "
        "完成情况, 生产明细序号, 下单人) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Numbers the lines across all orders. It is raised when the line is written and used
    // unchanged in the plan row after it, which ties the two rows together; keep that order.
    int key = 0;
    for (int o = 1; o <= spec.orders; ++o) {
        const QDate day = OrderDay(spec, o);
        const QString date = Stamp(day, o);
        const QString due = Stamp(day.addDays(20), 0);
        const QString customer = QStringLiteral("客户%1").arg(o % 997);
        // Without a given number a tenth of the orders is unfinished, and always the latest ones:
        // of 6000 orders, 5401 to 6000.
        const int open = spec.openOrders > 0 ? spec.openOrders : spec.orders / 10;
        const QString state = o > spec.orders - open ? QStringLiteral("未完成") : QStringLiteral("已完成");
        const QString warehouse = WarehouseCode(o % w);
        head.Row({o, date, due, warehouse, QStringLiteral("管理员"), QStringLiteral("订单%1").arg(o), customer, state,
                  QStringLiteral("SC%1").arg(o), 0.0});
        for (int l = 0; l < spec.linesPerOrder; ++l) {
            // Spreads an order's lines over the catalogue. With 200 products, order 1 takes
            // product 98 for its first line and 111 for its second.
            const int p = (o * 97 + l * 13) % spec.products + 1;
            const QString size = QStringLiteral("%1x%2").arg(100 + p % 120).arg(80 + p % 40);
            line.Row({++key, o, p, Category(spec, p), QStringLiteral("沙发%1").arg(p), QStringLiteral("件"), 2.0, state, size,
                      warehouse, 900.0, 1800.0, date, customer, date, due});
            plan.Row({date, o, p, customer, QStringLiteral("沙发%1").arg(p), size, QStringLiteral("件"), 2.0, date, due, state,
                      key, QStringLiteral("管理员")});
        }
    }
}

void FillProcesses(CDbConnection& conn, const Spec& spec)
{
    CInserter ins(conn, QStringLiteral(
        "INSERT INTO 工序 (工序编码, 工序类别, 责任工序, 名称, \"工资/工时\", 仓库代号, 排序号, 车间号) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    // The names "工序1", "工序2" and so on are the ones FillWorkRecords writes, as is warehouse "001",
    // so its records match when spec.processes covers kWorkProcesses.
    for (int k = 1; k <= spec.processes; ++k)
        ins.Row({k, QStringLiteral("类%1").arg(k % 10), QStringLiteral("工序%1").arg(k), QStringLiteral("工序%1").arg(k),
                 10.0 + k % 7, WarehouseCode(0), k, 1 + k % 5});
}

void FillMonthlySales(CDbConnection& conn, const Spec& spec)
{
    if (spec.monthlySalesRows <= 0)
        return;
    QStringList days, marks;
    // One column per day of the month. The names begin with a digit, so they need the quotes in
    // SQL.
    for (int d = 1; d <= 31; ++d) {
        days << QStringLiteral("\"%1日\"").arg(d);
        marks << QStringLiteral("?");
    }
    CInserter ins(conn, QStringLiteral("INSERT INTO 产品类别月销售统计 (编号, 产品类别, %1, 小计) VALUES (?, ?, %2, ?)")
                            .arg(days.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    const int today = Today().day();
    for (int i = 1; i <= spec.monthlySalesRows; ++i) {
        // 7919 is prime, so unless the product count is a multiple of it, the rows go through all
        // products before one comes again. The step is widened to 64 bits because the product
        // passes the int range after some 271000 rows.
        const int p = int((qint64(i) * 7919) % spec.products) + 1;
        QVariantList row{i, QStringLiteral("沙发%1(%2x%3)").arg(p).arg(100 + p % 120).arg(80 + p % 40)};
        double sum = 0;
        for (int d = 1; d <= 31; ++d) {
            // Days after today's day of the month have no sales, and a zero is stored as null and
            // not as 0. On the 3rd, row 1 gets 2, null and 1, nulls for the rest, and the total 3.
            const int n = d <= today ? (i + d) % 3 : 0;
            row << (n ? QVariant(double(n)) : QVariant());
            sum += n;
        }
        row << sum;
        ins.Row(row);
    }
}

void FillAfterSales(CDbConnection& conn, const Spec& spec)
{
    if (spec.afterSalesRows <= 0)
        return;
    CInserter reg(conn, QStringLiteral(
        "INSERT INTO 售后登计表 (编号, 接单日期, 产品编号, 客户姓名, 购买时间, 产品型号, 质保期内, 处理结果, 维修成本, "
        "收费金额, 数量, 责任部门, 备注) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"));
    CInserter dept(conn, QStringLiteral(
        "INSERT INTO 责任部门 (编号, 部门, 次数, 质保期内次数, 质保期外次数, 备注) VALUES (?, ?, ?, ?, ?, ?)"));
    const qint64 days = Days();
    for (int i = 1; i <= spec.afterSalesRows; ++i) {
        const QDate day = FirstDay().addDays((i - 1) * days / spec.afterSalesRows);
        const int p = i % qMax(1, spec.products) + 1;
        // Every third repair is out of warranty and is charged 50; the others are charged nothing.
        const bool warranty = i % 3 != 0;
        reg.Row({i, Stamp(day, i), QString::number(p), QStringLiteral("客户%1").arg(i % 997), Stamp(day.addDays(-200), 0),
                 QStringLiteral("沙发%1").arg(p), warranty ? QStringLiteral("是") : QStringLiteral("否"),
                 QStringLiteral("已修好"), 20.0 + i % 80, warranty ? 0.0 : 50.0, QStringLiteral("部门%1").arg(i % 20),
                 QStringLiteral("备注%1").arg(i % 100)});
        // One department per repair row, so this table grows with the register. Its counts come
        // from the row number and are not summed from the repairs.
        dept.Row({i, QStringLiteral("部门%1").arg(i), i % 40, i % 30, i % 10, QStringLiteral("备注%1").arg(i % 100)});
    }
}

} // namespace

// Fills a database that already has the schema but none of these rows, since the keys are written
// explicitly from 1. It all happens in one unit of work: an exception on the way leaves before the
// commit. The spec needs at least one product because many values are divided by that count.
void Fill(CDbConnection& conn, const Spec& spec)
{
    CUnitOfWork work(conn);
    // Building the indexes once at the end is much faster than keeping them up to date.
    const QStringList indexes = SchemaUpgrade::Template().indexes;
    for (const QString& index : indexes)
        conn.ExecuteScript(QStringLiteral("DROP INDEX IF EXISTS \"%1\"").arg(IndexName(index)));
    // At most eight warehouses, because the table of offsets below has eight entries and is
    // indexed up to w - 1.
    const int w = qBound(1, spec.warehouses, 8);
    {
        CInserter ins(conn, QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES (?, ?)"));
        for (int i = 0; i < w; ++i)
            ins.Row({WarehouseCode(i), QStringLiteral("成品仓库%1").arg(i + 1)});
    }
    {
        CInserter ins(conn, QStringLiteral(
            "INSERT INTO 产品 (产品编码, 产品类别, 产品名称, 产品代号, 拼音码, 规格型号, 单位, 最后进价, 零售价, "
            "库存数, 门店数, 仓库数, 仓库代号, 序号) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int p = 1; p <= spec.products; ++p)
            ins.Row({p, Category(spec, p), QStringLiteral("沙发%1").arg(p), QStringLiteral("S%1").arg(p),
                     QStringLiteral("SF%1").arg(p), QStringLiteral("%1x%2").arg(100 + p % 120).arg(80 + p % 40),
                     QStringLiteral("件"), 100.0 + p % 500, 180.0 + p % 700, 30.0, 10.0, 20.0, WarehouseCode(p % w), p});
    }
    {
        CInserter ins(conn, QStringLiteral(
            "INSERT INTO 产品仓库分布 (产品类别, 产品名称, 产品规格, 仓库名称, 产品编码, 排序号, 仓库代号, 产品数量) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        // Steps from the product number to the warehouses of its rows. With eight warehouses the
        // steps differ, so a product never has two rows in one: product 1 with three rows is in
        // 002, 005 and 007.
        static const int offsets[8] = {0, 3, 5, 1, 6, 2, 7, 4};
        // Shares the rows out evenly and gives the remainder to the first products: 1000 rows over
        // 100000 products make base 0 and extra 1000. A product gets no more rows than there are
        // warehouses, so the table can end up smaller than spec.stockRows.
        const int base = spec.stockRows / spec.products;
        const int extra = spec.stockRows % spec.products;
        for (int p = 1; p <= spec.products; ++p) {
            const int rows = qMin(w, base + (p <= extra ? 1 : 0));
            for (int r = 0; r < rows; ++r) {
                const int wh = (p + offsets[r]) % w;
                ins.Row({Category(spec, p), QStringLiteral("沙发%1").arg(p), QStringLiteral("%1x%2").arg(100 + p % 120).arg(80 + p % 40),
                         QStringLiteral("成品仓库%1").arg(wh + 1), p, p, WarehouseCode(wh), 10.0});
            }
        }
    }
    {
        CInserter ins(conn, QStringLiteral(
            "INSERT INTO 出入库单 (出入库单编码, 日期, 经手人, 出入库, 仓库代号, 仓库名称, 单据编号) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        // Bill b takes the date of movement (b - 1) * 10, which is its first line in the next
        // block. Odd bills bring goods in and even ones take them out; the lines must follow the
        // same rule.
        for (int b = 1; b <= spec.stockBills; ++b)
            ins.Row({b, MovementDate(spec, (b - 1) * 10), QStringLiteral("管理员"), b % 2 ? QStringLiteral("入库") : QStringLiteral("出库"),
                     WarehouseCode(b % w), QStringLiteral("成品仓库%1").arg(b % w + 1), QString::number(b)});
    }
    {
        CInserter ins(conn, QStringLiteral(
            "INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品类别, 产品名称, 数量, 单位, 理由, 出入库, 内部调整, "
            "库存余数, 仓库名称, 仓库代号, 单据编号, 单价) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // The first movements belong to bills, ten to each, and the rest carry bill 0 as automatic
        // sales. With three bills, movement 25 is on bill 25 / 10 + 1 = 3 and movement 30 on none.
        const int billLines = spec.stockBills * 10;
        for (int m = 0; m < spec.movements; ++m) {
            const int p = ProductOfMovement(spec, m);
            const int bill = m < billLines ? m / 10 + 1 : 0;
            // Lines take the direction of their bill, so they agree with its head; movements
            // without a bill alternate by their own number.
            const bool in = (bill ? bill : m) % 2;
            ins.Row({bill, MovementDate(spec, m), p, Category(spec, p), QStringLiteral("沙发%1").arg(p), 1.0 + m % 5,
                     QStringLiteral("件"), bill ? QStringLiteral("调库") : QStringLiteral("销售自动出库"),
                     in ? QStringLiteral("入库") : QStringLiteral("出库"), QStringLiteral("否"), 30.0,
                     QStringLiteral("成品仓库%1").arg(p % w + 1), WarehouseCode(p % w), bill ? QString::number(bill) : QString(),
                     100.0 + p % 500});
        }
    }
    {
        CInserter head(conn, QStringLiteral(
            "INSERT INTO 销货单 (销货单编码, 销货日期, 应收金额, 已收金额, 经手人, 客户名, 仓库代号, 单据编号) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        CInserter line(conn, QStringLiteral(
            "INSERT INTO 销货明细 (销货单编码, 产品编码, 产品类别, 产品, 日期, 数量, 单位, 单价, 金额, 结帐情况, 客户名, "
            "员工, 仓库代号) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int b = 1; b <= spec.salesBills; ++b) {
            const QString date = Stamp(FirstDay().addDays(b % Days()), b);
            const QString customer = QStringLiteral("客户%1").arg(b % 997);
            // Every line is one piece at 250, so the head's amount equals the sum of its lines,
            // and the bill is fully paid.
            head.Row({b, date, 250.0 * spec.linesPerSalesBill, 250.0 * spec.linesPerSalesBill, QStringLiteral("管理员"),
                      customer, WarehouseCode(b % w), QString::number(b)});
            for (int l = 0; l < spec.linesPerSalesBill; ++l) {
                const int p = (b * 131 + l * 17) % spec.products + 1;
                line.Row({b, p, Category(spec, p), QStringLiteral("沙发%1").arg(p), date, 1.0, QStringLiteral("件"), 250.0,
                          250.0, QStringLiteral("现金"), customer, QStringLiteral("小王"), WarehouseCode(b % w)});
            }
        }
    }
    if (spec.journalRows > 0) {
        // a day's rows in time order; every 25th row is interest from the bank "工行", every
        // 7th an expense; the cash balance runs on
        CInserter ins(conn, QStringLiteral(
            "INSERT INTO 收支明细表 (收支编码, 日期, 收支类别, 收支名称, 收, 支, 支付方式, 现金, 信用卡, 活期, 定期, 债权, "
            "债务, 净资产, 备注, 分店名称, 原编码, 银行1, 银行2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, ?, ?, '', ?, "
            "0, 0)"));
        const qint64 days = Days();
        double cash = 0;
        for (int j = 1; j <= spec.journalRows; ++j) {
            const int day = int((j - 1) * days / spec.journalRows);
            // The smallest j whose day is this one, found by rounding the division up. With 150000
            // rows and 1096 days, day 1 begins at 137 + 1 = 138: row 138 gives 150152 / 150000 =
            // 1, while row 137 still gives 0.
            const int first = int((day * qint64(spec.journalRows) + days - 1) / days) + 1; // the day's first row
            // One row a minute from 08:00 on. After 900 rows the minutes start again, so the last
            // possible time is 22:59 and the day never runs over.
            const QString date = QDateTime(FirstDay().addDays(day), QTime(8, 0).addSecs((j - first) % 900 * 60))
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // Interest is tested first, so row 175, which both 25 and 7 divide, is interest and
            // counts as income.
            const bool interest = j % 25 == 0;
            const bool expense = !interest && j % 7 == 0;
            const double amount = 10.0 + j % 300;
            // The balance depends on all rows before it, so the rows must be made in key order. It
            // is also written as the net worth, since the other holdings are 0.
            cash += expense ? -amount : amount;
            ins.Row({j, date, expense ? QStringLiteral("支出") : QStringLiteral("收入"),
                     interest ? QStringLiteral("存款利息") : expense ? QStringLiteral("支出房租%1").arg(j % 50)
                                                                     : QStringLiteral("销售单[%1]").arg(j),
                     expense ? 0.0 : amount, expense ? amount : 0.0,
                     interest ? QStringLiteral("工行") : QStringLiteral("现金"), cash, cash,
                     QStringLiteral("备注%1").arg(j % 100), j});
        }
    }
    {
        // purchase bills: mostly payments, every tenth a return, every fourth with other costs
        CInserter head(conn, QStringLiteral(
            "INSERT INTO 进货单 (进货单编码, 进货日期, 应付金额, 已付金额, 其他支出, 经手人, 供应商, 仓库代号, 单据编号) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int b = 1; b <= spec.purchaseBills; ++b) {
            // The rules for returns and other costs overlap: bill 20 is a return of -80 and also
            // has costs of -5.
            const double payable = b % 10 == 0 ? -80.0 : 120.0 + b % 50;
            head.Row({b, Stamp(FirstDay().addDays((qint64(b) * 7) % Days()), b), payable, payable,
                      b % 4 == 0 ? -5.0 : 0.0, QStringLiteral("管理员"), QStringLiteral("供应商%1").arg(b % 211),
                      WarehouseCode(b % w), QString::number(b)});
        }
    }
    FillEmployees(conn, spec);
    FillOrders(conn, spec);
    FillProcesses(conn, spec);
    if (spec.workRecords > 0)
        FillWorkRecords(conn, spec);
    FillMonthlySales(conn, spec);
    FillAfterSales(conn, spec);
    // The same list that was dropped above, now built over the finished rows.
    for (const QString& index : indexes)
        conn.ExecuteScript(index);
    // the rows above carry their keys: later rows (the screens' saves) get keys after them
    static const char* const kKeys[][2] = {
        {"产品", "产品编码"}, {"出入库单", "出入库单编码"}, {"销货单", "销货单编码"}, {"收支明细表", "收支编码"},
        {"进货单", "进货单编码"}, {"员工", "员工编码"}, {"生产单", "生产单编码"}, {"生产明细", "序号"},
        {"工序", "工序编码"}, {"工作记录", "序号"}, {"产品类别月销售统计", "编号"}, {"售后登计表", "编号"}, {"责任部门", "编号"}};
    // A table that gets its number keys written out in this function belongs in this list.
    for (const auto& key : kKeys)
        conn.AfterExplicitKey(QString::fromUtf8(key[0]), QString::fromUtf8(key[1]));
    work.Commit();
}

namespace {
// The spec behind each path that CachedAccountSet has returned, held for the life of the process.
QHash<QString, Spec>& Made()
{
    static QHash<QString, Spec> made;
    return made;
}
} // namespace

// Knows only paths that CachedAccountSet returned in this process, even if older files lie in the
// folder. For others it returns false and leaves *spec untouched.
bool SpecOf(const QString& cachedPath, Spec* spec)
{
    const auto it = Made().constFind(cachedPath);
    if (it == Made().constEnd())
        return false;
    *spec = *it;
    return true;
}

// Notes the spec on every call, also when the file was already there, so that SpecOf can answer
// for kept sets as well.
QString CachedAccountSet(const Spec& spec, bool withIndexes)
{
    const QString path = CachedSetFile(spec, withIndexes);
    Made().insert(path, spec);
    return path;
}

// The set without indexes is made from the indexed one by copying and dropping them, so both hold
// the same rows and a comparison shows the effect of the indexes alone. Asking for the plain one
// therefore makes the indexed one too if it is absent.
QString CachedSetFile(const Spec& spec, bool withIndexes)
{
    const QString base = CacheDir() + QStringLiteral("set-") + SpecName(spec, u'-');
    const QString indexed = base + QStringLiteral(".mdb");
    const QString plain = base + QStringLiteral("-noindex.mdb");
    const QString wanted = withIndexes ? indexed : plain;
    if (QFileInfo::exists(wanted))
        return wanted;
    QElapsedTimer timer;
    timer.start();
    if (!QFileInfo::exists(indexed)) {
        std::fprintf(stderr, "generating %s (kept for later runs) …\n", qPrintable(indexed));
        // The work goes on under a temporary name, so a run that is broken off leaves no
        // half-filled file under the name tested above. What such a run left behind is removed
        // first.
        const QString tmp = indexed + QStringLiteral(".part");
        QFile::remove(tmp);
        CVendaronApp::CreateDatabaseFromSchema(tmp);
        {
            CDbConnection conn;
            conn.Open(tmp);
            Fill(conn, spec);
            conn.Close();
        }
        // Comes after the block that holds the connection, because Windows does not rename a file
        // that is open.
        QFile::rename(tmp, indexed);
    }
    if (!withIndexes) {
        const QString tmp = plain + QStringLiteral(".part");
        // QFile::copy does not overwrite an existing file, so a leftover must go first.
        QFile::remove(tmp);
        QFile::copy(indexed, tmp);
        {
            CDbConnection conn;
            conn.Open(tmp);
            CUnitOfWork work(conn);
            for (const QString& index : SchemaUpgrade::Template().indexes)
                conn.ExecuteScript(QStringLiteral("DROP INDEX IF EXISTS \"%1\"").arg(IndexName(index)));
            work.Commit();
            conn.Close();
        }
        QFile::rename(tmp, plain);
    }
    std::fprintf(stderr, "generated in %.1f s\n", timer.elapsed() / 1000.0);
    return wanted;
}

// Gives the bench a file it may change while the kept set stays as generated. A copy from an
// earlier run is replaced, and dir is given without a slash at its end.
QString WorkingCopy(const QString& cachedPath, const QString& dir)
{
    const QString path = dir + QLatin1Char('/') + QFileInfo(cachedPath).fileName();
    QFile::remove(path);
    if (!QFile::copy(cachedPath, path))
        throw CDbException(QStringLiteral("无法复制“%1”").arg(cachedPath));
    // The copy takes over the permissions of its source, so a write-protected kept set would
    // otherwise give a copy that cannot be written.
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}


// Tries a real connection to the "postgres" database and drops it at once. The reason is written
// only on failure, and why may be null.
bool ServerAvailable(QString* why)
{
    try {
        CPgEngine probe(ServerConninfo(QStringLiteral("postgres")));
        return true;
    } catch (const CDbException& e) {
        if (why)
            *why = e.Description();
        return false;
    }
}

// Names just the database; the rest of the connection is left to the client's defaults.
QString ServerConninfo(const QString& database)
{
    return QStringLiteral("dbname=") + DbConninfoValue(database);
}

QString CachedServerAccountSet(const Spec& spec)
{
    const QString admin = ServerConninfo(QStringLiteral("postgres"));
    // server names are cut at 63 bytes: a digest of the sizes keeps them apart
    const QString name = QStringLiteral("vendaron_bench_")
        + QString::fromLatin1(QCryptographicHash::hash(SpecName(spec, u'_').toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    if (CPgEngine::DatabaseExists(admin, name)) {
        // a kept set gets the server's current objects, as a workstation's start-up gives them
        CDbConnection conn;
        // The name depends on SCHEMA_VERSION, but objects can change without it, so a kept
        // database is upgraded on each use before it is handed out.
        conn.Open(DbServerLocation(ServerConninfo(name)));
        SchemaUpgrade::UpgradeSchema(conn);
        conn.Close();
        return DbServerLocation(ServerConninfo(name));
    }
    std::fprintf(stderr, "generating server database %s (kept for later runs) …\n", qPrintable(name));
    QElapsedTimer timer;
    timer.start();
    // Built under another name and renamed last, so a database found under the final name is a
    // finished one. Even with this ending the name has 36 characters, below the server's limit.
    const QString building = name + QStringLiteral("_part");
    CPgEngine::DropDatabase(admin, building);
    // template0 is the server's untouched template, so nothing added locally to template1 gets
    // into the set.
    CPgEngine::CreateDatabase(admin, building, QStringLiteral("template0"));
    try {
        CDbConnection conn;
        conn.Open(DbServerLocation(ServerConninfo(building)));
        conn.Engine()->ExecRaw(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
        {
            CUnitOfWork work(conn);
            conn.ExecuteScript(SchemaUpgrade::TemplateScript());
            work.Commit();
        }
        SchemaUpgrade::UpgradeSchema(conn);
        Fill(conn, spec);
        // Gathers the planner's statistics while the set is made, so the first measured queries do
        // not run on guesses.
        conn.Engine()->ExecRaw(QStringLiteral("ANALYZE"));
        // PostgreSQL refuses to rename a database that has sessions, so this one is closed and the
        // rename is sent from a connection to "postgres".
        conn.Close();
        CPgEngine engine(admin);
        engine.ExecRaw(QStringLiteral("ALTER DATABASE %1 RENAME TO %2")
                           .arg(CPgEngine::QuoteIdent(building), CPgEngine::QuoteIdent(name)));
    } catch (...) {
        // conn has already been destroyed when this runs. The unfinished database is dropped and
        // the error passed on to the caller.
        CPgEngine::DropDatabase(admin, building);
        throw;
    }
    std::fprintf(stderr, "generated in %.1f s\n", timer.elapsed() / 1000.0);
    return DbServerLocation(ServerConninfo(name));
}

// Lets the server clone the kept database as a template. PostgreSQL refuses this while other
// sessions are connected to the source, so connections to the kept set must be closed first.
QString ServerWorkingCopy(const QString& cachedLocation, const QString& copyName)
{
    const QString admin = ServerConninfo(QStringLiteral("postgres"));
    QString source = DbServerConninfo(cachedLocation);
    // Reads the name back by taking what follows the first "=" and removing the quotes. This
    // relies on the location holding nothing but the dbname part that ServerConninfo writes.
    source = source.mid(source.indexOf(QLatin1Char('=')) + 1).remove(QLatin1Char('\''));
    CPgEngine::DropDatabase(admin, copyName);
    CPgEngine::CreateDatabase(admin, copyName, source);
    return DbServerLocation(ServerConninfo(copyName));
}

// Takes the name that was given to ServerWorkingCopy, not the location it returned.
void DropServerCopy(const QString& copyName)
{
    CPgEngine::DropDatabase(ServerConninfo(QStringLiteral("postgres")), copyName);
}

// Saves one incoming bill: head, stock figures and movement lines in a single unit of work. The
// spec must be the one the set was filled with, since products and warehouses are worked out from
// it. lines must be at least 1, because PostgreSQL does not accept an empty IN list.
void SaveStockBill(CDbConnection& conn, const Spec& spec, int bill, int lines)
{
    CUnitOfWork work(conn);
    const QString wh = WarehouseCode(bill % spec.warehouses);
    const QString whName = QStringLiteral("成品仓库%1").arg(bill % spec.warehouses + 1);
    CRecordset head;
    // The condition matches nothing: the recordset is opened only to add a row, without reading
    // the table.
    head.Open(conn, QStringLiteral("SELECT * FROM 出入库单 where false"));
    head.AddNew();
    const QString stamp = Stamp(Today(), 7200);
    head.SetValue(QStringLiteral("日期"), stamp);
    head.SetValue(QStringLiteral("经手人"), QStringLiteral("管理员"));
    head.SetValue(QStringLiteral("出入库"), QStringLiteral("入库"));
    head.SetValue(QStringLiteral("仓库代号"), wh);
    head.SetValue(QStringLiteral("仓库名称"), whName);
    head.SetValue(QStringLiteral("单据编号"), QStringLiteral("B%1").arg(bill));
    head.Update();
    // Read after Update, when the new row has its key; the movement lines below need it.
    const QVariant key = head.GetValue(QStringLiteral("出入库单编码"));

    // The bill's products and their stock rows in the warehouse, each read once for the
    // whole bill (the unit of work keeps other saves out until it ends); a product on two
    // lines moves twice on its one row.
    QVector<int> products;
    QVariantList codes;
    for (int line = 0; line < lines; ++line) {
        // Walks on through the catalogue from bill to bill. Bill 2 with 3 lines and 200 products
        // takes products 23, 60 and 97. A product may come twice, which the IN list tolerates.
        products << int((qint64(bill) * lines + line) * 37 % spec.products) + 1;
        codes << products.back();
    }
    QStringList marks;
    for (int i = 0; i < lines; ++i)
        marks << QStringLiteral("?");
    const QString in = QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    CRecordset prod;
    prod.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 产品编码") + in, codes);
    QHash<int, int> prodAt; // product → position in prod
    // Positions count from 1, as SetAbsolutePosition is given them below.
    for (int pos = 1; !prod.IsEOF(); prod.MoveNext(), ++pos)
        prodAt.insert(prod.GetValue(QStringLiteral("产品编码")).toInt(), pos);
    CRecordset row;
    row.Open(conn, QStringLiteral("SELECT * FROM 产品仓库分布 where 仓库代号=? and 产品编码") + in,
             QVariantList{wh} + codes);
    QHash<int, int> rowAt; // product → position of its first row in row
    for (int pos = 1; !row.IsEOF(); row.MoveNext(), ++pos)
        if (!rowAt.contains(row.GetValue(QStringLiteral("产品编码")).toInt()))
            rowAt.insert(row.GetValue(QStringLiteral("产品编码")).toInt(), pos);

    CRecordset moves;
    moves.Open(conn, QStringLiteral("SELECT * FROM 出入库明细 where false"));
    for (int line = 0; line < lines; ++line) {
        const int p = products[line];
        const double qty = 1 + line % 3;
        // Leaves before the commit, so the bill's head is not committed without its lines.
        if (!prodAt.contains(p))
            throw CDbException(QStringLiteral("产品库中无%1产品!").arg(p));
        prod.SetAbsolutePosition(prodAt.value(p));
        // Reads the figure from the recordset, so a second line with the same product adds to the
        // first one's result. The new value is also the balance written on the movement: 30 in
        // stock and a quantity of 1 give 31.
        const double stock = prod.GetValue(QStringLiteral("库存数")).toDouble() + qty;
        prod.SetValue(QStringLiteral("库存数"), stock);
        prod.SetValue(QStringLiteral("仓库数"), prod.GetValue(QStringLiteral("仓库数")).toDouble() + qty);
        prod.Update();
        if (!rowAt.contains(p)) {
            row.AddNew();
            row.SetValue(QStringLiteral("产品编码"), p);
            row.SetValue(QStringLiteral("仓库代号"), wh);
            row.SetValue(QStringLiteral("仓库名称"), whName);
            row.SetValue(QStringLiteral("产品名称"), prod.GetValue(QStringLiteral("产品名称")));
            row.SetValue(QStringLiteral("产品类别"), prod.GetValue(QStringLiteral("产品类别")));
            row.SetValue(QStringLiteral("产品数量"), qty);
            row.Update();
            // The added row is the last one, so the record count is its position. Without this
            // entry a second line with the same product would add another row for the same
            // warehouse.
            rowAt.insert(p, row.GetRecordCount());
        } else {
            row.SetAbsolutePosition(rowAt.value(p));
            row.SetValue(QStringLiteral("产品数量"), row.GetValue(QStringLiteral("产品数量")).toDouble() + qty);
            row.Update();
        }
        moves.AddNew();
        moves.SetValue(QStringLiteral("出入库单编码"), key);
        moves.SetValue(QStringLiteral("日期"), stamp);
        moves.SetValue(QStringLiteral("产品编码"), p);
        moves.SetValue(QStringLiteral("产品类别"), prod.GetValue(QStringLiteral("产品类别")));
        moves.SetValue(QStringLiteral("产品名称"), prod.GetValue(QStringLiteral("产品名称")));
        moves.SetValue(QStringLiteral("数量"), qty);
        moves.SetValue(QStringLiteral("单位"), QStringLiteral("件"));
        moves.SetValue(QStringLiteral("理由"), QStringLiteral("入库"));
        moves.SetValue(QStringLiteral("出入库"), QStringLiteral("入库"));
        moves.SetValue(QStringLiteral("内部调整"), QStringLiteral("否"));
        moves.SetValue(QStringLiteral("库存余数"), stock);
        moves.SetValue(QStringLiteral("仓库代号"), wh);
        moves.SetValue(QStringLiteral("仓库名称"), whName);
        moves.Update();
    }
    work.Commit();
}

} // namespace BenchData

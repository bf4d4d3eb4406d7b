// The tables each right opens to the free query.
#include "core/TableRights.h"

#include "core/Rights.h"

namespace TableRights {

namespace {

// The literals are decoded as UTF-8, so this source must stay saved in UTF-8 or the names would no
// longer match the tables.
QStringList Names(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QString::fromUtf8(n);
    return out;
}

} // namespace

const QVector<List>& Lists()
{
    // Built once, on the first call, and shared by all callers afterwards; the returned reference
    // stays valid until the program ends.
    static const QVector<List> lists = [] {
        // Each of these sets serves two rights, the working screen and its query screen, so a
        // table added here opens to both at once.
        const QStringList receipts = Names({"进货单", "进货明细", "供应商"});
        const QStringList sales = Names({"销货单", "销货明细", "客户"});
        const QStringList movements = Names({"出入库单", "出入库明细", "出入库明细原编码", "产品仓库分布"});
        const QStringList orders = Names({"生产单", "生产明细", "配件单", "配件明细", "门窗尺寸", "产品拆分表",
                                          "生产计划单", "工序排单时间表", "客户"});
        QVector<List> l;
        // the screens that ask for no right: the catalogue, the one-table editor (固定资产,
        // 售后登计表, 责任部门) and the attendance, overtime and pay tables
        l.push_back({0, QStringLiteral("所有操作员"),
                     Names({"产品", "仓库", "固定资产", "售后登计表", "责任部门", "员工考勤表", "员工加班表",
                            "员工工资表"})});
        l.push_back({RIGHT_RECEIPT, QStringLiteral("进货"), receipts});
        l.push_back({RIGHT_RECEIPT_QUERY, QStringLiteral("进货查询"), receipts});
        l.push_back({RIGHT_SALES, QStringLiteral("销售"), sales});
        l.push_back({RIGHT_SALES_QUERY, QStringLiteral("销售查询"), sales});
        l.push_back({RIGHT_STOCK_BILLS, QStringLiteral("出入库"), movements});
        l.push_back({RIGHT_STOCK_QUERY, QStringLiteral("出入库查询"), movements});
        l.push_back({RIGHT_PRODUCTION, QStringLiteral("生产"), orders});
        l.push_back({RIGHT_PRODUCTION_QUERY, QStringLiteral("生产查询"), orders});
        // The same table is also in movements and in the warehouse list, so taking it out here
        // closes it only to operators who hold none of those rights.
        l.push_back({RIGHT_STOCK, QStringLiteral("库存"), Names({"产品仓库分布"})});
        l.push_back({RIGHT_PURCHASE, QStringLiteral("采购"), Names({"采购单", "采购明细", "外购单", "外购明细", "供应商"})});
        l.push_back({RIGHT_DISPATCH, QStringLiteral("派工"),
                     Names({"工序", "员工", "工作记录", "产品工序工资", "生产单", "生产明细", "配件单", "配件明细"})});
        // the journal and its reports, the plan and monthly tables, and the bills the
        // settlement screens open to finance
        l.push_back({RIGHT_FINANCE, QStringLiteral("财务"),
                     Names({"收支明细表", "收支明细表0", "月支出", "月报表", "年报表", "生产计划表", "生产计划月表",
                            "产品类别月销售统计", "客户", "供应商", "员工", "工序", "工作记录", "销货单", "销货明细",
                            "进货单", "进货明细", "外购单", "外购明细", "分店变动", "分店销货单", "分店加货单",
                            "分店加货明细", "分店变动待计入"})});
        l.push_back({RIGHT_WAREHOUSE, QStringLiteral("仓库"), Names({"仓库", "产品仓库分布"})});
        l.push_back({RIGHT_COSTING, QStringLiteral("成本核算"), Names({"产品工序工资"})});
        // Readable gives this list special treatment, because it names the password, failed-login
        // and log tables.
        l.push_back({RIGHTS_ADMIN, QStringLiteral("管理员"), Names({"用户密码", "登录失败", "操作记录", "共享文件", "聊天记录"})});
        return l;
    }();
    return lists;
}

// Collects the tables list by list, so the result follows the order of Lists() and not the
// alphabet.
QStringList Readable(int rights)
{
    QStringList out;
    for (const List& l : Lists()) {
        // The administrator's list opens through IsAdministrator alone: a rights word that merely
        // shares a bit with RIGHTS_ADMIN does not get it. The zero test is needed because rights &
        // 0 is never non-zero.
        const bool holds = IsAdministrator(rights) || l.bit == 0 || (l.bit != RIGHTS_ADMIN && (rights & l.bit) != 0);
        if (!holds)
            continue;
        for (const QString& t : l.tables)
            if (!out.contains(t))
                out << t;
    }
    return out;
}

// The whole name must match, apart from case. The list is built anew on each call, so fetch
// Readable once when checking many tables.
bool MayRead(const QString& table, int rights)
{
    return Readable(rights).contains(table, Qt::CaseInsensitive);
}

// For 供应商 this gives "进货、进货查询、采购、财务". The administrator's caption appears only for tables on his
// own list, although he may read the others too.
QString RightsFor(const QString& table)
{
    QStringList captions;
    for (const List& l : Lists())
        if (l.tables.contains(table, Qt::CaseInsensitive))
            captions << l.caption;
    return captions.join(QStringLiteral("、"));
}

} // namespace TableRights

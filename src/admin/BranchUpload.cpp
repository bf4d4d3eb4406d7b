// The upload of a branch's day into the exchange file.
#include "admin/BranchUpload.h"

#include "admin/ExchangeDatabase.h"
#include "core/LongJob.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"
#include "save/BoundWrites.h"

#include <QDateTime>

namespace BranchUpload {

namespace {

// A bill table with its lines.
struct BillKind {
    const char* header;
    const char* key;    // the header's key, the lines' link column
    const char* date;   // the header's date column
    const char* branch; // the branch column
    const char* lines;
};

const BillKind kBills[] = {
    {"进货单", "进货单编码", "进货日期", "进货分店", "进货明细"},
    {"销货单", "销货单编码", "销货日期", "销货分店", "销货明细"},
    {"出入库单", "出入库单编码", "日期", "仓库名称", "出入库明细"},
};

// The changes 加货 made to the sales bills sent (the bills' keys at the branch), of whatever
// day, so that a file carries every change of each bill it carries: 分店加货单 with its key in
// 原编码, 分店加货明细 with the line's key there.
void CopyAddedGoods(CDbConnection& main, CDbConnection& exchange, const QString& warehouse, const QList<qlonglong>& bills)
{
    for (const QString& table : {Exchange::kAddedGoodsBills, Exchange::kAddedGoodsLines}) {
        const bool ownKey = table == Exchange::kAddedGoodsBills;
        Exchange::CRowsByPosition rows(exchange, table);
        constexpr qsizetype kChunk = 500;
        for (qsizetype i = 0; i < bills.size(); i += kChunk) {
            const QList<qlonglong> chunk = bills.mid(i, kChunk);
            QVariantList params{warehouse};
            for (qlonglong bill : chunk)
                params << bill;
            const Exchange::Rows read = Exchange::ReadRows(
                main,
                T("SELECT * FROM %1 WHERE 分店名称=? AND 销货单编码 IN (%2) ORDER BY 1")
                    .arg(table, QStringList(chunk.size(), T("?")).join(QLatin1Char(','))),
                params);
            int originAt = -1;
            for (int f = 0; f < read.fields.size(); ++f)
                if (read.fields[f].name == T("原编码"))
                    originAt = f;
            if (originAt < 0)
                throw CDbException(Exchange::NeedsUpdateText());
            for (Exchange::Row row : read.rows) {
                if (ownKey)
                    row[originAt] = row[0];
                rows.Add(row);
            }
        }
        rows.Send();
    }
}

} // namespace

QString NoWarehouseText()
{
    return T("当前仓库为空，不能上报数据");
}

void FillExchange(CDbConnection& main, CDbConnection& exchange, const QString& warehouse, const QDate& today,
                  CJobProgress* job)
{
    const QVariant dayStart = QDateTime(today, QTime(0, 0));
    const QVariant dayEnd = QDateTime(today.addDays(1), QTime(0, 0));
    const QString movements = T("出入库明细");

    const QDate first(today.year(), today.month(), 1);
    const QVariant monthStart = QDateTime(first, QTime(0, 0)), monthEnd = QDateTime(first.addMonths(1), QTime(0, 0));

    if (job)
        job->SetStage(T("正在复制今日单据"));
    QList<qlonglong> salesSent; // the sales bills sent, by their key
    for (const BillKind& kind : kBills) {
        const QString header = T(kind.header), key = T(kind.key), branch = T(kind.branch), lines = T(kind.lines);
        // today's bills, and those the month's change rows mark as changed after they travelled
        // (加货): such a bill travels with every upload that carries its mark
        const Exchange::Rows bills = Exchange::ReadRows(
            main,
            T("SELECT * FROM %1 WHERE %3=? AND ((%2>=? AND %2<?) OR %4 IN (SELECT 单据编码 FROM %5 WHERE 分店名称=? AND "
              "单据=? AND (产品编码 IS NULL OR 产品编码=0) AND 日期>=? AND 日期<?)) ORDER BY %4")
                .arg(header, T(kind.date), branch, key, Exchange::kBranchChanges),
            {warehouse, dayStart, dayEnd, warehouse, header, monthStart, monthEnd});
        if (bills.rows.isEmpty())
            continue;
        int branchAt = -1, originAt = -1;
        for (int i = 0; i < bills.fields.size(); ++i) {
            if (bills.fields[i].name == branch)
                branchAt = i;
            else if (bills.fields[i].name == T("原编码"))
                originAt = i;
        }
        if (branchAt < 0 || originAt < 0)
            throw CDbException(Exchange::NeedsUpdateText());
        Exchange::CRowsByPosition headers(exchange, header);
        // the rows of 出入库明细 keep their key at the branch, lines and movements alike
        Exchange::CRowsByPosition lineRows(exchange, lines, lines == movements ? 0 : 1);
        for (Exchange::Row bill : bills.rows) {
            const QVariant billKey = bill[0];
            if (header == T("销货单"))
                salesSent << billKey.toLongLong();
            bill[branchAt] = warehouse;
            bill[originAt] = billKey;
            headers.Add(bill);
            for (const Exchange::Row& line :
                 Exchange::ReadRows(main, T("SELECT * FROM %1 WHERE %2=? ORDER BY 序号").arg(lines, key), {billKey}).rows)
                lineRows.Add(line);
        }
        headers.Send();
        lineRows.Send();
    }
    CopyAddedGoods(main, exchange, warehouse, salesSent);

    // today's automatic movements of every warehouse, never the opening rows, each with its
    // branch and key
    if (job)
        job->SetStage(T("正在复制今日出入库明细"));
    Exchange::CRowsByPosition automatic(exchange, movements, 0);
    Exchange::SliceRead read;
    read.table = movements;
    read.where = T("日期>=? AND 日期<? AND (出入库单编码=0 OR 出入库单编码 IS NULL) AND (理由 IS NULL OR 理由<>?)");
    read.params = {dayStart, dayEnd, T("初始化")};
    Exchange::ForSlices(main, read, job, [&](const QVector<Exchange::Row>& slice, qlonglong) {
        QList<QVariantList> origins;
        for (const Exchange::Row& row : slice) {
            automatic.Add(row);
            origins << QVariantList{warehouse, row[0]};
        }
        automatic.Send();
        BoundWrites::AddRows(exchange, Exchange::kMovementOrigins, {T("分店名称"), T("原编码")}, origins,
                             BoundWrites::Answer::Awaited);
    });

    // the warehouse's journal rows of the month, in date order
    if (job)
        job->SetStage(T("正在复制本月收支明细"));
    const Exchange::Rows journal = Exchange::ReadRows(
        main,
        T("SELECT * FROM 收支明细表 WHERE (收支类别 IS NULL OR 收支类别<>?) AND 分店名称=? AND 日期>=? AND 日期<? "
          "ORDER BY 日期, 收支编码"),
        {T("合计项"), warehouse, monthStart, monthEnd});
    int branchAt = -1, originAt = -1;
    for (int i = 0; i < journal.fields.size(); ++i) {
        if (journal.fields[i].name == T("分店名称"))
            branchAt = i;
        else if (journal.fields[i].name == T("原编码"))
            originAt = i;
    }
    Exchange::CRowsByPosition journalRows(exchange, T("收支明细表"));
    for (Exchange::Row row : journal.rows) {
        row[branchAt] = warehouse;
        row[originAt] = row[0];
        journalRows.Add(row);
    }
    journalRows.Send();

    // the warehouse's own changes: those of products made today, those of the net assets and
    // the marks of changed bills with the month's journal rows
    const Exchange::Rows changes = Exchange::ReadRows(
        main,
        T("SELECT * FROM %1 WHERE 分店名称=? AND ((日期>=? AND 日期<?) "
          "OR ((产品编码 IS NULL OR 产品编码=0) AND 日期>=? AND 日期<?)) ORDER BY 编号")
            .arg(Exchange::kBranchChanges),
        {warehouse, dayStart, dayEnd, monthStart, monthEnd});
    originAt = -1;
    for (int i = 0; i < changes.fields.size(); ++i)
        if (changes.fields[i].name == T("原编码"))
            originAt = i;
    Exchange::CRowsByPosition changeRows(exchange, Exchange::kBranchChanges);
    for (Exchange::Row row : changes.rows) {
        row[originAt] = row[0];
        changeRows.Add(row);
    }
    changeRows.Send();
}

CSaveOutcome Upload(CDbConnection& main, const QString& appDir, const QString& warehouse, const QDate& today,
                    CJobProgress* job)
{
    if (warehouse.isEmpty())
        return CSaveOutcome::Refusal(NoWarehouseText());
    const QString badName = Exchange::CheckNamePart(warehouse);
    if (!badName.isEmpty())
        return CSaveOutcome::Refusal(badName);
    return Exchange::SendExchange(
        main, appDir, warehouse, Exchange::kUploadTail, today,
        [&](CDbConnection& exchange) { FillExchange(main, exchange, warehouse, today, job); }, job);
}

} // namespace BranchUpload

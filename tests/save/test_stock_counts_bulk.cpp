// The counts of many products changed at once end as the same changes sent one product at a
// time leave them: the same sums in the same order, a product met twice moved twice, a code
// that is not a product ignored, past the size of one statement.
#include "save/BoundWrites.h"
#include "save/StockWriter.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include "db/Connection.h"
#include "db/Recordset.h"

#include <functional>

namespace {

class StockCountsBulkTest : public AppFixture {
protected:
    static constexpr int kProducts = 10005; // more than one statement's products on a server

    void SetUp() override
    {
        AppFixture::SetUp();
        QList<QVariantList> rows;
        for (int code = 1; code <= kProducts; ++code) {
            // every fifth product without counts (each taken as 0), fractions that do not add exactly
            const QVariant store = code % 5 ? QVariant(code % 7 + 0.1) : QVariant();
            const QVariant warehouse = code % 5 ? QVariant(code % 11 * 0.3) : QVariant();
            const QVariant total = code % 5 ? QVariant(code % 13 + 0.7) : QVariant();
            rows << QVariantList{code, U("品%1").arg(code), store, warehouse, total, code % 3 ? QVariant(1.1) : QVariant(),
                                 code % 4 ? QVariant(2.2) : QVariant()};
        }
        CUnitOfWork work(Db());
        BoundWrites::AddRows(Db(), U("产品"), {U("产品编码"), U("产品名称"), U("门店数"), U("仓库数"), U("库存数"), U("入库数"), U("出库数")},
                             rows, BoundWrites::Answer::Ahead);
        work.Commit();
    }
    // The changes: every product once, some again and a third time, codes that are no product.
    static StockWriter::ProductCountChanges Changes()
    {
        StockWriter::ProductCountChanges changes;
        for (int code = kProducts; code >= 1; --code)
            changes.append({code, {code % 3 - 1 + 0.1, -(code % 4) * 0.7, code % 2 * 0.2, 1e-9 * code}});
        for (int code = 1; code <= kProducts; code += 97)
            changes.append({code, {0.3, 0.6, 0, 0}});
        for (int code = 1; code <= kProducts; code += 997)
            changes.append({code, {-1e15, 1e15, 3.3, -0.01}});
        changes.append({kProducts + 50, {1, 1, 1, 1}});
        changes.append({0, {1, 1, 1, 1}});
        return changes;
    }
    // The product rows as text, every value as it reads back.
    QString Products()
    {
        QString s;
        CRecordset rs;
        rs.OpenReadOnly(Db(), U("SELECT * FROM 产品 ORDER BY 产品编码"));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            for (int i = 0; i < rs.GetFieldCount(); ++i)
                s += rs.GetValue(i).toString() + U("|");
            s += U("\n");
        }
        return s;
    }
    // The products after send, inside a unit of work that is then undone.
    QString After(const std::function<void()>& send)
    {
        CUnitOfWork work(Db());
        send();
        return Products();
    }
};

TEST_F(StockCountsBulkTest, ManyProductsAtOnceEndAsOneAtATime)
{
    const QString before = Products();
    const StockWriter::ProductCountChanges changes = Changes();
    for (const StockWriter::TotalRule rule : {StockWriter::TotalRule::Identity, StockWriter::TotalRule::AddSigned}) {
        const QString oneByOne = After([&] {
            for (const auto& [code, change] : changes)
                StockWriter::SendProductCounts(Db(), code, change, rule);
        });
        const QString bulk = After([&] { StockWriter::SendProductCountsInBulk(Db(), changes, rule); });
        EXPECT_NE(oneByOne, before);
        EXPECT_EQ(bulk, oneByOne) << int(rule);
        EXPECT_EQ(Products(), before); // each undone with its unit of work
    }
    // nothing to change, nothing sent
    CUnitOfWork work(Db());
    StockWriter::SendProductCountsInBulk(Db(), {});
    work.Commit();
    EXPECT_EQ(Products(), before);
}

} // namespace

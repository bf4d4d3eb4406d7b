// The stock screens' rules without a window: the stock list's cell values and writes, the save
// of a warehouse's stock list, the rights of the stock screens and the checks of the stock
// bill's number and of the query's period. Each refusal leaves the database as it was.
#include "support/AppFixture.h"
#include "support/InsertRow.h"
#include "support/SessionEnd.h"
#include "support/TableDump.h"
#include "support/TableQuestions.h"
#include "support/Utf8Text.h"

#include "core/Rights.h"
#include "core/SaveContext.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/ListedRows.h"
#include "stock/MovementEdits.h"
#include "stock/StockBill.h"
#include "stock/StockListWrite.h"
#include "stock/StockPeriod.h"
#include "stock/StockRights.h"
#include "stock/WarehouseStockSave.h"

#include <memory>

namespace {

class StockWriteRulesTest : public AppFixture {
protected:
    // the operator's context filled by hand, as a screen fills it from the login
    CSaveContext Context()
    {
        CSaveContext c;
        c.connection = &Db();
        c.user = U("李四");
        c.warehouseCode = U("001");
        c.rights = RIGHTS_ADMIN;
        return c;
    }
    qlonglong Product(const char* name, double retail)
    {
        return InsertRowKey(Db(), U("产品"), U("产品编码"),
                            {{"产品名称", U(name)}, {"产品类别", U("家具")}, {"零售价", retail}, {"备注", U("旧")}})
            .toLongLong();
    }
    // One product's edits as the stock list checks them: the first refusal, else the row.
    QString Pending(qlonglong code, const QList<std::pair<const char*, QString>>& edits, StockPendingRow& row)
    {
        CRecordset probe;
        probe.Open(Db(), U("SELECT * FROM 产品 where false"));
        probe.AddNew();
        row = {};
        row.key = QString::number(code);
        row.code = code;
        int slot = 1;
        for (const auto& [field, text] : edits) {
            QVariant value;
            bool skip = false;
            const QString refusal = StockListWrite::ConvertCell(probe, U(field), text, value, skip);
            if (!refusal.isEmpty()) {
                probe.CancelUpdate();
                return refusal;
            }
            ++slot;
            if (skip)
                continue;
            row.fields << U(field);
            row.fieldSlots << slot;
            row.values << value;
            row.readTexts << std::optional<QString>(); // nothing read: written as it stands
        }
        probe.CancelUpdate();
        return {};
    }
    QVariant Stored(qlonglong code, const char* field)
    {
        return Db().QueryValue(U("SELECT ") + U(field) + U(" FROM 产品 WHERE 产品编码=?"), {code});
    }
};

} // namespace

// Every refused cell comes back as its message before anything is written.
TEST_F(StockWriteRulesTest, StockListCellRefusalsWriteNothing)
{
    const qlonglong p = Product("椅子", 10);
    struct Case {
        const char* field;
        QString text;
        QString starts, ends;
    };
    const Case cases[] = {
        {"零售价", U("12x"), U("零售价:"), U("数据中有非法字符!")},
        {"系数1", U("3000000000"), U("系数1:"), U("数据中有非法字符!")}, // past the column's range
        {"入库日期", U("2026-13-45"), U("入库日期:"), U("日期中有非法字符,正确的格式是2000-01-01 00:00:00!")},
        {"产品名称", QString(51, QChar(0x6905)), U("字段“产品名称”的内容超过50个字符"), QString()},
    };
    for (const Case& c : cases) {
        const QString before = DumpAllTables(Db());
        StockPendingRow row;
        const QString refusal = Pending(p, {{"备注", U("新")}, {c.field, c.text}}, row);
        EXPECT_TRUE(refusal.startsWith(c.starts)) << c.field << ": " << refusal.toStdString();
        EXPECT_TRUE(refusal.endsWith(c.ends)) << c.field << ": " << refusal.toStdString();
        EXPECT_EQ(DumpAllTables(Db()), before) << c.field;
    }
}

// Checked rows are written in one unit of work, all or none: a product another workstation
// changed since the list read it fails the whole save with "保存失败，数据没有改变：…".
TEST_F(StockWriteRulesTest, StockListSaveWritesAllRowsOrNone)
{
    const qlonglong a = Product("椅子", 10);
    const qlonglong b = Product("桌子", 20);
    StockPendingRow ra, rb;
    ASSERT_EQ(Pending(a, {{"零售价", U("12.5")}, {"入库日期", U(" ")}}, ra), QString());
    ASSERT_EQ(Pending(b, {{"备注", U("新")}}, rb), QString());
    ASSERT_EQ(ra.fields, QStringList{U("零售价")}); // an empty date leaves the stored one

    // b's 备注 was read as "别的" by the list, but the product holds "旧"
    StockPendingRow stale = rb;
    stale.readTexts = {std::optional<QString>(U("别的"))};
    const QString before = DumpAllTables(Db());
    StockWriteResult written;
    const CSaveOutcome failed = StockListWrite::Save(Context(), {ra, stale}, {}, written);
    EXPECT_EQ(failed, SaveStatus::Failed);
    EXPECT_EQ(failed.message, U("保存失败，数据没有改变：") + ListedRowChangedText());
    EXPECT_EQ(written.rowsWritten, 0);
    EXPECT_EQ(DumpAllTables(Db()), before);

    QList<int> progress;
    const CSaveOutcome saved =
        StockListWrite::Save(Context(), {ra, rb}, [&](int done, int) { progress << done; }, written);
    ASSERT_TRUE(saved.Saved()) << saved.message.toStdString();
    EXPECT_EQ(written.rowsWritten, 2);
    EXPECT_EQ(Stored(a, "零售价").toDouble(), 12.5);
    EXPECT_EQ(Stored(b, "备注").toString(), U("新"));
    EXPECT_EQ(Stored(a, "备注").toString(), U("旧"));
    EXPECT_EQ(written.storedTexts.value(StockListWrite::StoredTextKey(b, rb.fieldSlots[0])), U("新"));
    EXPECT_EQ(progress, (QList<int>{0, 2}));

    // the save's 操作记录 row names the context's operator
    ASSERT_TRUE(StockListWrite::LogSave(Context()).Saved());
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 操作记录 WHERE 操作员='李四' AND 操作模块='库存' AND 操作内容='保存'"))
                  .toInt(),
              1);
}

namespace {

class WarehouseStockSaveTest : public StockWriteRulesTest {
protected:
    void SetUp() override
    {
        StockWriteRulesTest::SetUp();
        m_listed = std::make_unique<CRecordset>();
    }
    qlonglong Row(double qty, const char* remark = "")
    {
        return InsertRowKey(Db(), U("产品仓库分布"), QString(),
                            {{"产品编码", 7}, {"产品名称", U("椅子")}, {"仓库代号", U("001")},
                             {"仓库名称", U("一号库")}, {"产品数量", qty}, {"备注", U(remark)}})
            .toLongLong();
    }
    // The list as the screen reads it.
    const CRecordset& Listed()
    {
        m_listed->Open(Db(), U("SELECT * FROM 产品仓库分布 WHERE 仓库代号=?"), {U("001")});
        return *m_listed;
    }
    // A list row: its key and every cell after it (the row's record as listed, with the edits).
    WarehouseStockSave::Row Edited(const QString& key, const QList<std::pair<const char*, QString>>& edits)
    {
        WarehouseStockSave::Row r;
        r.row = ++m_rows;
        r.keyText = key;
        const QVector<CDbField>& columns = Db().Columns(U("产品仓库分布"));
        for (int c = 1; c < columns.size(); ++c) {
            QString text;
            if (columns[c].name == U("产品编码"))
                text = U("7");
            else if (columns[c].name == U("仓库代号"))
                text = U("001");
            else if (columns[c].name == U("产品数量"))
                text = U("0");
            for (const auto& [field, edit] : edits)
                if (columns[c].name == U(field)) {
                    text = edit;
                    r.edited.insert(U(field));
                }
            r.cells.append({columns[c].name, text});
        }
        return r;
    }
    QVariant Stored(qlonglong key, const char* field)
    {
        return Db().QueryValue(U("SELECT ") + U(field) + U(" FROM 产品仓库分布 WHERE 编号=?"), {key});
    }
    std::unique_ptr<CRecordset> m_listed;
    int m_rows = 0;
};

} // namespace

// The server session ends with the save's COMMIT on its way: the operator reads only that the
// save may have completed, not that nothing changed as well.
TEST_F(StockWriteRulesTest, ASaveWhoseCommitGotNoAnswerSaysOnlyThatItMayHaveCompleted)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    const qlonglong a = Product("椅子", 10);
    StockPendingRow ra;
    ASSERT_EQ(Pending(a, {{"零售价", U("12.5")}}, ra), QString());
    const QVariant pid = Db().QueryValue(U("SELECT pg_backend_pid()"));
    CDbConnection other;
    other.Open(Db().Path());
    StockWriteResult written;
    // the rows are written: the session ends before the unit of work commits
    const CSaveOutcome out = StockListWrite::Save(
        Context(), {ra},
        [&](int done, int rows) {
            if (done == rows)
                other.QueryValue(U("SELECT pg_terminate_backend(?, 10000)"), {pid});
        },
        written);
    EXPECT_EQ(out, SaveStatus::Failed);
    EXPECT_EQ(ToldOf(out.message), SessionEndTold::CommitUnknown) << out.message.toStdString();
    EXPECT_FALSE(out.message.contains(U("数据没有改变"))) << out.message.toStdString();
}


// A row with a refused cell is told through the questions and not written; alone in the save
// it leaves the database as it was.
TEST_F(WarehouseStockSaveTest, RefusedRowsAreToldAndLeftAsTheyWere)
{
    const qlonglong k = Row(3);
    struct Case {
        const char* field;
        QString text;
        QString starts;
    };
    const Case cases[] = {
        {"产品数量", U("三个"), U("产品数量:")},
        {"排序号", U("1.5.2"), U("排序号:")},
        {"备注", QString(256, QLatin1Char('x')), U("字段“备注”的内容超过255个字符")},
    };
    for (const Case& c : cases) {
        const QString before = DumpAllTables(Db());
        CTableQuestions ask;
        const auto saved = WarehouseStockSave::Save(Context(), {Edited(QString::number(k), {{c.field, c.text}})},
                                                    Listed(), {}, ask);
        EXPECT_TRUE(saved.outcome.Saved()) << c.field;
        EXPECT_EQ(saved.rowsRefused, 1) << c.field;
        EXPECT_EQ(saved.rowsWritten, 0) << c.field;
        EXPECT_TRUE(saved.checkedRows.isEmpty()) << c.field;
        ASSERT_EQ(ask.asked.size(), 1) << c.field;
        EXPECT_TRUE(ask.asked[0].startsWith(c.starts)) << c.field << ": " << ask.asked[0].toStdString();
        EXPECT_EQ(DumpAllTables(Db()), before) << c.field;
    }
}

// The edited fields of a listed row go into its record; a row whose record is gone is added
// whole; a record another workstation changed since it was listed fails the save, all of it.
TEST_F(WarehouseStockSaveTest, WritesByKeyAndAddsRowsWithoutTheirRecord)
{
    const qlonglong a = Row(1, "甲");
    const qlonglong b = Row(2, "乙");
    const CRecordset& listed = Listed();
    const QList<WarehouseStockSave::Row> rows{Edited(QString::number(a), {{"产品数量", U("10")}}),
                                              Edited(U("999"), {{"产品数量", U("4")}, {"备注", U("新行")}})};

    // b was listed with 2 and changed meanwhile: its edit refuses the whole save
    Db().Execute(U("UPDATE 产品仓库分布 SET 产品数量=22 WHERE 编号=?"), {b});
    CTableQuestions ask;
    const QString before = DumpAllTables(Db());
    QList<WarehouseStockSave::Row> withStale = rows;
    withStale << Edited(QString::number(b), {{"产品数量", U("20")}});
    const auto failed = WarehouseStockSave::Save(Context(), withStale, listed, {}, ask);
    EXPECT_EQ(failed.outcome, SaveStatus::Failed);
    EXPECT_EQ(failed.outcome.message, U("保存失败，数据没有改变：") + ListedRowChangedText());
    EXPECT_EQ(failed.rowsWritten, 0);
    EXPECT_EQ(DumpAllTables(Db()), before);
    EXPECT_TRUE(ask.asked.isEmpty());

    const auto saved = WarehouseStockSave::Save(Context(), rows, listed, {}, ask);
    ASSERT_TRUE(saved.outcome.Saved()) << saved.outcome.message.toStdString();
    EXPECT_EQ(saved.rowsWritten, 2);
    EXPECT_EQ(saved.checkedRows, (QList<int>{rows[0].row, rows[1].row}));
    EXPECT_EQ(Stored(a, "产品数量").toDouble(), 10);
    EXPECT_EQ(Stored(a, "备注").toString(), U("甲")); // not edited, not written
    EXPECT_EQ(Stored(b, "产品数量").toDouble(), 22);
    ASSERT_EQ(saved.addedKeys.size(), 1);
    const qlonglong added = saved.addedKeys.value(rows[1].row);
    EXPECT_EQ(Stored(added, "产品数量").toDouble(), 4);
    EXPECT_EQ(Stored(added, "备注").toString(), U("新行"));
    EXPECT_EQ(Stored(added, "仓库代号").toString(), U("001"));
    EXPECT_EQ(saved.storedTexts.value(a).value(U("产品数量")), U("10"));
}

namespace {

class MovementEditsTest : public StockWriteRulesTest {
protected:
    qlonglong Move(double qty, const char* reason = "入库")
    {
        return InsertRowKey(Db(), U("出入库明细"), U("序号"),
                            {{"产品编码", 7}, {"日期", U("2026-12-01")}, {"出入库", U("入库")}, {"数量", qty},
                             {"理由", U(reason)}, {"内部调整", U("否")}})
            .toLongLong();
    }
    static MovementEdits::Edit Edit(qlonglong key, const QList<QPair<QString, QString>>& cells)
    {
        return {QString::number(key), key, cells};
    }
    QVariant Stored(qlonglong key, const char* field)
    {
        return Db().QueryValue(U("SELECT ") + U(field) + U(" FROM 出入库明细 WHERE 序号=?"), {key});
    }
    // the list's recordset and its search by key, as the query list keeps them
    bool Find(CRecordset& rs, const QString& key)
    {
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            if (rs.GetValue(U("序号")).toString() == key)
                return true;
        return false;
    }
};

} // namespace

// A refused text anywhere in the edits refuses the save before anything is written, through
// the list's recordset and by keys alike.
TEST_F(MovementEditsTest, ARefusedCellWritesNothing)
{
    const qlonglong a = Move(5);
    const qlonglong b = Move(6);
    struct Case {
        const char* field;
        QString text;
        QString ends;
    };
    const Case cases[] = {
        {"数量", U("五"), U("数据中有非法字符!")},
        {"日期", U("2026-02-30"), U("日期中有非法字符,正确的格式是2000-01-01 00:00:00!")},
        {"出入库单编码", U("1e13"), U("数据中有非法字符!")},
    };
    for (const Case& c : cases) {
        // the good edit comes first: it would be written before the refused one
        const QList<MovementEdits::Edit> edits{Edit(a, {{U("理由"), U("改了")}}), Edit(b, {{U(c.field), c.text}})};
        const QString before = DumpAllTables(Db());
        const CSaveOutcome byKeys = MovementEdits::SaveByKeys(Context(), edits);
        EXPECT_EQ(byKeys, SaveStatus::Refused) << c.field;
        EXPECT_TRUE(byKeys.message.startsWith(U(c.field) + U(":"))) << byKeys.message.toStdString();
        EXPECT_TRUE(byKeys.message.endsWith(c.ends)) << byKeys.message.toStdString();
        EXPECT_EQ(byKeys.field, U(c.field));
        CRecordset rs;
        rs.Open(Db(), U("SELECT * FROM 出入库明细"));
        const CSaveOutcome listed =
            MovementEdits::SaveListed(Context(), rs, edits, [&](const QString& key) { return Find(rs, key); });
        EXPECT_EQ(listed.status, byKeys.status) << c.field;
        EXPECT_EQ(listed.message, byKeys.message);
        EXPECT_EQ(DumpAllTables(Db()), before) << c.field;
    }
}

// The edited cells go into their movements; a movement gone since the list was read is left
// out; the fields not edited keep what another workstation wrote.
TEST_F(MovementEditsTest, WritesTheEditedCellsOfTheMovementsStillThere)
{
    const qlonglong a = Move(5);
    const qlonglong b = Move(6);
    const qlonglong gone = Move(7);
    CRecordset rs;
    rs.Open(Db(), U("SELECT * FROM 出入库明细"));
    Db().Execute(U("DELETE FROM 出入库明细 WHERE 序号=?"), {gone});
    Db().Execute(U("UPDATE 出入库明细 SET 数量=60 WHERE 序号=?"), {b});

    ASSERT_TRUE(MovementEdits::SaveByKeys(Context(), {Edit(a, {{U("理由"), U("盘盈")}, {U("数量"), U("5.5")}}),
                                                      Edit(gone, {{U("理由"), U("无")}}),
                                                      Edit(b, {{U("理由"), U("调拨")}})})
                    .Saved());
    EXPECT_EQ(Stored(a, "理由").toString(), U("盘盈"));
    EXPECT_DOUBLE_EQ(Stored(a, "数量").toDouble(), 5.5);
    EXPECT_EQ(Stored(b, "理由").toString(), U("调拨"));
    EXPECT_DOUBLE_EQ(Stored(b, "数量").toDouble(), 60);
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细")).toInt(), 2);

    QStringList sought;
    const CSaveOutcome listed = MovementEdits::SaveListed(
        Context(), rs, {Edit(a, {{U("库存余数"), U("5.5")}}), Edit(gone, {{U("库存余数"), U("1")}})},
        [&](const QString& key) {
            sought << key;
            return key != QString::number(gone) && Find(rs, key);
        });
    ASSERT_TRUE(listed.Saved()) << listed.message.toStdString();
    EXPECT_EQ(sought, (QStringList{QString::number(a), QString::number(gone)}));
    EXPECT_DOUBLE_EQ(Stored(a, "库存余数").toDouble(), 5.5);
    EXPECT_EQ(Stored(a, "理由").toString(), U("盘盈"));
}

// A movement deleted by its key; one gone already stops the delete without a message.
TEST_F(MovementEditsTest, DeletesAMovementByItsKey)
{
    const qlonglong a = Move(5);
    const qlonglong b = Move(6);
    Db().Execute(U("DELETE FROM 出入库明细 WHERE 序号=?"), {b});
    const QString before = DumpAllTables(Db());
    const CSaveOutcome gone = MovementEdits::Delete(Context(), b);
    EXPECT_EQ(gone, SaveStatus::Stopped);
    EXPECT_EQ(gone.message, QString());
    EXPECT_EQ(DumpAllTables(Db()), before);

    ASSERT_TRUE(MovementEdits::Delete(Context(), a).Saved());
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细")).toInt(), 0);
}

// Who may open the stock bills and the movement query, and delete a movement.
TEST(StockRightsTest, OpeningAndDeletingAskTheOperatorsRights)
{
    const int oneWarehouse = RIGHT_STOCK_QUERY | WarehouseBit(0);
    struct Open {
        int right, rights;
        bool trading, allowed;
    };
    const Open opens[] = {
        {RIGHT_STOCK_QUERY, RIGHTS_ADMIN, false, true},
        {RIGHT_STOCK_QUERY, oneWarehouse, false, true},
        {RIGHT_STOCK_QUERY, RIGHT_STOCK_QUERY, false, false}, // no warehouse
        {RIGHT_STOCK_QUERY, RIGHT_STOCK_QUERY, true, true},   // the trading edition has none
        {RIGHT_STOCK_QUERY, RIGHT_STOCK_BILLS | WarehouseBit(0), false, false},
        {RIGHT_STOCK_BILLS, RIGHT_STOCK_BILLS | WarehouseBit(3), false, true},
        {RIGHT_STOCK_BILLS, WarehouseBit(3), true, false},
    };
    for (const Open& o : opens) {
        const CSaveOutcome out = StockRights::CheckOpen(o.right, o.rights, o.trading);
        EXPECT_EQ(out.Saved(), o.allowed) << o.right << " " << o.rights << " " << o.trading;
        EXPECT_EQ(out.message, o.allowed ? QString() : NoRightText());
    }

    struct Delete {
        int rights;
        bool rowChosen;
        int answer;
        SaveStatus status;
        QString message;
        int questions;
    };
    const Delete deletes[] = {
        {oneWarehouse, true, IDYES, SaveStatus::Refused, NoRightText(), 0},
        {RIGHTS_ADMIN, false, IDYES, SaveStatus::Refused, U("请选择要删除的行！"), 0},
        {RIGHTS_ADMIN, true, IDNO, SaveStatus::Stopped, QString(), 1},
        {RIGHTS_ADMIN, true, IDYES, SaveStatus::Saved, QString(), 1},
    };
    for (const Delete& d : deletes) {
        CTableQuestions ask;
        ask.answers = {d.answer};
        const CSaveOutcome out = StockRights::CheckMovementDelete(d.rights, d.rowChosen, ask);
        EXPECT_EQ(out, d.status) << d.rights << " " << d.rowChosen;
        EXPECT_EQ(out.message, d.message);
        ASSERT_EQ(ask.asked.size(), d.questions);
        if (d.questions) {
            EXPECT_EQ(ask.asked[0], U("删除数据后会导致统计不正确，确实要删除吗？"));
        }
    }
}

// The stock bill's number box and the movement query's period boxes.
TEST(StockBoxChecks, DocumentNumberAndQueryPeriod)
{
    struct DocNo {
        QString text;
        bool orderNo;
        QString refusal;
    };
    const DocNo docNos[] = {
        {U("123456"), true, QString()},
        {U("1234567"), true, U("订单号长度不能大于6")},
        {U("1234567890"), false, QString()},
        {U("12345678901"), false, U("单据编号长度不能大于10")},
        {U("入库单一二"), false, QString()},    // 10 bytes
        {U("入库单一二x"), false, U("单据编号长度不能大于10")},
    };
    for (const DocNo& d : docNos)
        EXPECT_EQ(StockBill::CheckDocNo(d.text, d.orderNo).message, d.refusal) << d.text.toStdString();

    struct Period {
        QString from, to;
        bool content;
        QString refusal;
    };
    const Period periods[] = {
        {U("2026-1-1"), U("2026/12/31 23:59"), false, QString()},
        {U("2026-2-30"), U("2026-3-1"), false, U("日期1格式不对！")},
        {U("2026-2-1"), U("三月"), false, U("日期2格式不对！")},
        {U("x"), U("2026-3-1"), true, U("日期格1式不对！")},
        {U("2026-2-1"), U(""), true, U("日期格2式不对！")},
    };
    for (const Period& p : periods) {
        QDate from(2000, 1, 1), to(2000, 1, 1);
        EXPECT_EQ(StockPeriod::ParseRange(p.from, p.to, p.content, from, to), p.refusal) << p.from.toStdString();
        if (p.refusal.isEmpty()) {
            EXPECT_EQ(from, QDate(2026, 1, 1));
            EXPECT_EQ(to, QDate(2026, 12, 31));
        } else {
            EXPECT_EQ(from, QDate(2000, 1, 1)); // unchanged
        }
    }
}

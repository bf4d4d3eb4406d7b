// 上年度盘点: opening rows, the deletions of the older rows, the questions and refusals.
#include "StockListFixture.h"

#include "core/Rights.h"
#include "db/DbErrors.h"
#include "stock/CarryForward.h"
#include "stock/CarryForwardCommand.h"
#include "save/SaveOutcome.h"
#include "support/TableQuestions.h"
#include "support/TestEngine.h"

#include <utility>
#include <vector>

namespace {

const QDate kToday(2026, 6, 15); // cut-off 2026-01-01, opening rows dated 2025-12-31

class CarryForwardTest : public StockListFixture {
protected:
    int Movements(const QString& code)
    {
        return Count(U("SELECT COUNT(*) FROM 出入库明细 WHERE 产品编码=?"), {code.toLongLong()});
    }
    QVariant Row(qlonglong id, const char* field) { return Value("出入库明细", field, "序号", id); }
    bool Exists(const char* table, const char* keyField, qlonglong key)
    {
        return Count(U("SELECT COUNT(*) FROM ") + U(table) + U(" WHERE ") + U(keyField) + U("=?"), {key}) == 1;
    }
    // Runs the command of the list with Yes to both questions (unless told otherwise).
    bool RunCommand(int journalAnswer = IDYES)
    {
        m_nAsked = 0;
        SetMessageBoxHook([this, journalAnswer](const QString& text, unsigned) {
            m_messages << text;
            return ++m_nAsked == 2 ? journalAnswer : m_nAnswer;
        });
        return CarryForward::RunOnList(list, kToday, g_nRights);
    }
    int m_nAsked = 0;
    // Seven products of varied histories before the cut-off (and a row of this year each), and
    // an old stock bill; their codes.
    QStringList SevenProducts()
    {
        QStringList codes;
        for (int p = 1; p <= 7; ++p) {
            const QString code = Insert({{"产品名称", U("品%1").arg(p)}, {"成本价", 1.5 * p}, {"序号", p}});
            codes << code;
            for (int m = 0; m < p + 1; ++m)
                Move(code, QStringLiteral("2025-0%1-1%2").arg(1 + m % 9).arg(m % 10).toUtf8().constData(),
                     (m + p) % 3 ? "入库" : "出库", 1 + (m * p) % 4);
            Move(code, "2026-02-01", "出库", 1); // this year's rows stay
        }
        InsertInto("出入库单", {{"日期", U("2025-05-01")}});
        return codes;
    }
};

} // namespace

TEST_F(CarryForwardTest, ReducesOldMovementsToOneOpeningRow)
{
    const QString a = Insert({{"产品名称", U("甲")}, {"成本价", 8.5}, {"序号", 1}});
    const QString zeroFirst = Insert({{"产品名称", U("先零")}, {"序号", 2}});
    const QString outOnly = Insert({{"产品名称", U("只出")}, {"序号", 3}});
    const QString quarter = Insert({{"产品名称", U("零点二五")}, {"序号", 4}});
    const QString none = Insert({{"产品名称", U("无流水")}, {"序号", 5}});
    const qlonglong first = Move(a, "2025-03-01", "入库", 10, 3);
    Move(a, "2024-07-01 10:00:00", "入库", 5, 3);
    Move(a, "2025-12-31 23:00:00", "出库", 3, 4);
    const qlonglong thisYear = Move(a, "2026-01-01", "入库", 2, 3);
    Move(zeroFirst, "2025-01-01", "入库", 0);
    const qlonglong four = Move(zeroFirst, "2025-01-02", "入库", 4);
    Move(outOnly, "2025-05-05", "出库", 3);
    Move(quarter, "2025-05-05", "入库", 7.25);
    m_nAnswer = IDYES;
    ListAll();
    ASSERT_TRUE(RunCommand());

    ASSERT_EQ(Movements(a), 2);
    EXPECT_EQ(Row(first, "数量").toDouble(), 12);
    EXPECT_EQ(Row(first, "日期").toString().left(10), U("2025-12-31"));
    EXPECT_EQ(Row(first, "理由").toString(), U("上年度盘点"));
    EXPECT_EQ(Row(first, "备注").toString(), U("2025年度盘存"));
    EXPECT_EQ(Row(first, "出入库").toString(), U("入库"));
    EXPECT_EQ(Row(first, "出入库单编码").toInt(), 0);
    EXPECT_TRUE(Row(first, "单据编号").toString().isEmpty());
    EXPECT_EQ(Row(first, "单价").toDouble(), 8.5);
    EXPECT_EQ(Row(thisYear, "数量").toDouble(), 2); // this year's rows stay as they are

    EXPECT_EQ(Movements(zeroFirst), 1);
    EXPECT_EQ(Row(four, "数量").toDouble(), 4);
    EXPECT_EQ(Row(four, "单价").toDouble(), 0); // no 成本价
    EXPECT_EQ(Movements(outOnly), 0);
    EXPECT_EQ(Movements(quarter), 1);

    EXPECT_EQ(list.CellText(RowOf(a), SF_OPENING), U("12"));
    EXPECT_EQ(list.CellText(RowOf(outOnly), SF_OPENING), U("0"));
    EXPECT_EQ(list.CellText(RowOf(quarter), SF_OPENING), U("7.25"));
    EXPECT_EQ(list.CellText(RowOf(none), SF_OPENING), U("0"));
    // the product table keeps its counts
    EXPECT_EQ(Product(a, "上期盘存").toDouble(), 0);

    // a second run leaves the same rows
    ASSERT_TRUE(RunCommand());
    EXPECT_EQ(Movements(a), 2);
    EXPECT_EQ(Row(first, "数量").toDouble(), 12);
    EXPECT_EQ(Movements(zeroFirst), 1);
    EXPECT_EQ(Row(four, "数量").toDouble(), 4);
    EXPECT_EQ(CarryForward::QuantityText(0), U("0"));
    EXPECT_EQ(CarryForward::QuantityText(100), U("100"));
}

TEST_F(CarryForwardTest, BatchesWithAndWithoutOpeningRows)
{
    // one product a batch: a batch whose product has nothing left keeps none of its rows
    const QString gone = Insert({{"产品名称", U("出尽")}, {"序号", 1}});
    const QString left = Insert({{"产品名称", U("有余")}, {"成本价", 2.5}, {"序号", 2}});
    Move(gone, "2025-01-01", "入库", 2);
    Move(gone, "2025-02-01", "出库", 2);
    const qlonglong kept = Move(left, "2025-01-01", "入库", 3);
    Move(left, "2025-02-01", "出库", 1);
    CarryForward::Batches batches;
    batches.products = 1;
    const CarryForward::Outcome out = CarryForward::Run(Db(), kToday, false, {}, batches);
    EXPECT_EQ(out.openingRows, 1);
    EXPECT_EQ(Movements(gone), 0);
    ASSERT_EQ(Movements(left), 1);
    EXPECT_EQ(Row(kept, "数量").toDouble(), 2);
    EXPECT_EQ(Row(kept, "单价").toDouble(), 2.5);
}

TEST_F(CarryForwardTest, ProductsOffTheListKeepTheirHistory)
{
    const QString shown = Insert({{"产品名称", U("显示")}, {"库存数", 1.0}, {"序号", 1}});
    const QString hidden = Insert({{"产品名称", U("库存为零")}, {"库存数", 0.0}, {"序号", 2}});
    Move(shown, "2025-02-01", "入库", 1);
    const qlonglong old = Move(hidden, "2025-02-01", "入库", 6);
    Move(hidden, "2025-03-01", "出库", 2);
    list.m_bHideZeroStock = true;
    ListAll();
    ASSERT_EQ(RowOf(hidden), 0);
    m_nAnswer = IDYES;
    ASSERT_TRUE(RunCommand());
    EXPECT_EQ(Movements(hidden), 1);
    EXPECT_EQ(Row(old, "数量").toDouble(), 4);
    EXPECT_EQ(Row(old, "理由").toString(), U("上年度盘点"));
}

TEST_F(CarryForwardTest, DeletesSettledBillsAndOldRecords)
{
    const qlonglong paid = InsertInto("进货单", {{"进货日期", U("2025-05-01")}, {"应付金额", 100.0}, {"已付金额", 100.0}});
    const qlonglong credit = InsertInto("进货单", {{"进货日期", U("2025-05-01")}, {"应付金额", 100.0}, {"已付金额", 20.0}});
    const qlonglong paidLine = InsertInto("进货明细", {{"进货单编码", paid}, {"日期", U("2025-05-01")}, {"结帐情况", U("现金")}});
    const qlonglong creditLine = InsertInto("进货明细", {{"进货单编码", credit}, {"日期", U("2025-05-01")}, {"结帐情况", U("欠款")}});
    const qlonglong cashLine = InsertInto("进货明细", {{"进货单编码", credit}, {"日期", U("2025-05-01")}, {"结帐情况", U("现金")}});
    const qlonglong newPaid = InsertInto("进货单", {{"进货日期", U("2026-01-02")}, {"应付金额", 1.0}, {"已付金额", 1.0}});
    const qlonglong sale = InsertInto("销货单", {{"销货日期", U("2025-05-01")}, {"应收金额", 5.0}, {"已收金额", 5.0}});
    const qlonglong saleLine = InsertInto("销货明细", {{"销货单编码", sale}, {"日期", U("2025-05-01")}});
    const qlonglong bought = InsertInto("外购单", {{"进货日期", U("2025-05-01")}, {"应付金额", 5.0}, {"已付金额", 9.0}});
    const qlonglong boughtLine = InsertInto("外购明细", {{"外购单编码", bought}, {"日期", U("2025-05-01")}});
    const qlonglong bill = InsertInto("出入库单", {{"日期", U("2025-05-01")}});
    const qlonglong order = InsertInto("采购单", {{"日期", U("2025-05-01")}});
    const qlonglong orderLine = InsertInto("采购明细", {{"采购单编码", 999}, {"日期", U("2025-05-01")}});
    const qlonglong journal = InsertInto("收支明细表", {{"日期", U("2025-05-01")}, {"收支类别", U("收入")}});
    const qlonglong totals = InsertInto("收支明细表", {{"日期", U("2025-05-01")}, {"收支类别", U("合计项")}});
    const qlonglong odd = InsertInto("出入库明细", {{"日期", U("2025-05-01")}, {"理由", U("入库")}});
    m_nAnswer = IDYES;
    ListAll();
    ASSERT_TRUE(RunCommand(IDNO)); // No keeps the journal
    EXPECT_FALSE(Exists("进货单", "进货单编码", paid));
    EXPECT_FALSE(Exists("进货明细", "序号", paidLine));
    EXPECT_TRUE(Exists("进货单", "进货单编码", credit));
    EXPECT_TRUE(Exists("进货明细", "序号", creditLine));
    EXPECT_FALSE(Exists("进货明细", "序号", cashLine));
    EXPECT_TRUE(Exists("进货单", "进货单编码", newPaid));
    EXPECT_FALSE(Exists("销货单", "销货单编码", sale));
    EXPECT_FALSE(Exists("销货明细", "序号", saleLine));
    EXPECT_FALSE(Exists("外购单", "外购单编码", bought));
    EXPECT_FALSE(Exists("外购明细", "序号", boughtLine));
    EXPECT_FALSE(Exists("出入库单", "出入库单编码", bill));
    EXPECT_FALSE(Exists("采购单", "采购单编码", order));
    EXPECT_FALSE(Exists("采购明细", "序号", orderLine));
    EXPECT_FALSE(Exists("出入库明细", "序号", odd));
    EXPECT_TRUE(Exists("收支明细表", "收支编码", journal));

    ASSERT_TRUE(RunCommand(IDYES));
    EXPECT_FALSE(Exists("收支明细表", "收支编码", journal));
    EXPECT_TRUE(Exists("收支明细表", "收支编码", totals));
}

TEST_F(CarryForwardTest, RefusalsAndQuestionsComeFirst)
{
    const QString a = Insert({{"产品名称", U("甲")}, {"序号", 1}});
    Move(a, "2025-02-01", "入库", 1);
    Move(a, "2025-02-02", "入库", 1);
    ListAll();

    g_nRights = RIGHT_STOCK | WarehouseBit(0);
    m_messages.clear();
    EXPECT_FALSE(CarryForward::RunOnList(list, kToday, g_nRights));
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    g_nRights = RIGHTS_ADMIN;

    list.m_strCategory = U("成品");
    m_messages.clear();
    EXPECT_FALSE(CarryForward::RunOnList(list, kToday, g_nRights));
    EXPECT_EQ(m_messages, QStringList{U("必须选择全部产品才能盘点！")});
    list.m_strCategory.clear();

    m_nAnswer = IDNO;
    m_messages.clear();
    EXPECT_FALSE(CarryForward::RunOnList(list, kToday, g_nRights));
    EXPECT_EQ(m_messages, QStringList{CarryForward::BackupQuestionText()});
    EXPECT_TRUE(m_messages[0].startsWith(U("　　　　　　请做好备份再盘点！！！\r\n\r\n盘点后")));
    EXPECT_EQ(Movements(a), 2);

    // a failure part-way leaves everything as it was
    const qlonglong bill = InsertInto("出入库单", {{"日期", U("2025-05-01")}});
    TestEngine::RefuseWrites(Db(), U("出入库明细"), U("UPDATE"), {}, U("拒绝"));
    m_nAnswer = IDYES;
    m_messages.clear();
    EXPECT_FALSE(RunCommand());
    ASSERT_EQ(m_messages.size(), 3);
    EXPECT_TRUE(m_messages[2].contains(U("拒绝")));
    EXPECT_EQ(Movements(a), 2);
    EXPECT_TRUE(Exists("出入库单", "出入库单编码", bill));
}

namespace {

// Every movement row and the counts of the other tables, as text, to compare two runs.
QString CarryForwardState(CDbConnection& db)
{
    QStringList out;
    CRecordset rs;
    rs.Open(db, U("SELECT 序号, 产品编码, 数量, 日期, 理由, 备注, 单价, 出入库 FROM 出入库明细 ORDER BY 序号"), {},
            adOpenStatic);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList v;
        for (int i = 0; i < rs.GetFieldCount(); ++i)
            v << theApp.GetFieldText(rs, i);
        out << v.join(U("|"));
    }
    for (const char* table : {"出入库单", "销货单", "销货明细"})
        out << U(table) + db.QueryValue(U("SELECT COUNT(*) FROM ") + U(table)).toString();
    return out.join(U("\n"));
}

// The names of the indexes of 出入库明细, sorted.
QStringList MovementIndexes(CDbConnection& db)
{
    QStringList names;
    CRecordset rs;
    rs.Open(db,
            db.IsServer() ? U("SELECT indexname FROM pg_indexes WHERE tablename='出入库明细'")
                          : U("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='出入库明细' AND sql IS NOT NULL"),
            {}, adOpenStatic);
    for (; !rs.IsEOF(); rs.MoveNext())
        names << rs.GetValue(0).toString();
    names.sort();
    return names;
}

// The state one uninterrupted run leaves, seen inside a unit of work then rolled back.
QString StateAfterOneRun(CDbConnection& db, const CarryForward::Batches& batches)
{
    CUnitOfWork all(db);
    CarryForward::Run(db, kToday, true, {}, batches);
    return CarryForwardState(db);
}

} // namespace

TEST_F(CarryForwardTest, StoppedAfterTheSecondBatchAndRunAgainEndsAsOneRun)
{
    // seven products of varied histories: batches of two give four batches
    const QStringList codes = SevenProducts();
    const qlonglong sale = InsertInto("销货单", {{"销货日期", U("2025-05-01")}, {"应收金额", 5.0}, {"已收金额", 5.0}});
    InsertInto("销货明细", {{"销货单编码", sale}, {"日期", U("2025-05-01")}});

    const QStringList indexes = MovementIndexes(Db());
    ASSERT_TRUE(indexes.contains(U("ix_出入库明细_日期_产品编码_序号")));
    CarryForward::Batches batches;
    batches.products = 2;
    const QString once = StateAfterOneRun(Db(), batches);
    const QString before = CarryForwardState(Db());
    ASSERT_NE(once, before);

    // stopped after the second batch: its products are done, the rest is untouched
    batches.afterBatch = [](int batch) {
        if (batch == 2)
            throw CDbException(U("停止"));
    };
    EXPECT_THROW(CarryForward::Run(Db(), kToday, true, {}, batches), CDbException);
    for (int p = 0; p < 7; ++p)
        EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 出入库明细 WHERE 产品编码=? AND 日期<? AND 理由<>?"),
                        {codes[p].toLongLong(), U("2026-01-01"), U("上年度盘点")}),
                  p < 4 ? 0 : p + 2)
            << p;
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 出入库单")), 1);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 销货单")), 1);

    // a done product is not done again: a cost changed since does not reach its opening row
    const QString opening = U("SELECT 单价 FROM 出入库明细 WHERE 产品编码=? AND 理由='上年度盘点'");
    EXPECT_EQ(Db().QueryValue(opening, {codes[0].toLongLong()}).toDouble(), 1.5);
    Db().Execute(U("UPDATE 产品 SET 成本价=99 WHERE 产品编码=?"), {codes[0].toLongLong()});
    batches.afterBatch = {};
    const CarryForward::Outcome again = CarryForward::Run(Db(), kToday, true, {}, batches);
    EXPECT_EQ(Db().QueryValue(opening, {codes[0].toLongLong()}).toDouble(), 1.5);
    EXPECT_EQ(CarryForwardState(Db()), once);
    EXPECT_EQ(again.balances.value(codes[0].toLongLong()), 3); // a done product's balance is its opening row
    EXPECT_EQ(MovementIndexes(Db()), indexes); // the stopped run's missing indexes are back
}

// The checks and the two questions come before anything is done, each answer as the
// operator gives it.
TEST(CarryForwardAsk, ChecksThenAsksBothQuestions)
{
    struct Case {
        int rights;
        const char* category;
        std::deque<int> answers;
        SaveStatus status;
        QString message;
        QStringList asked;
        bool deleteJournal;
    };
    const QString backup = CarryForward::BackupQuestionText(), journal = CarryForward::JournalQuestionText();
    const Case cases[] = {
        {RIGHT_STOCK | WarehouseBit(0), "", {}, SaveStatus::Refused, U("无此操作权限!"), {}, false},
        {RIGHTS_ADMIN, "成品", {}, SaveStatus::Refused, U("必须选择全部产品才能盘点！"), {}, false},
        {RIGHTS_ADMIN, "", {IDNO}, SaveStatus::Stopped, QString(), {backup}, false},
        {RIGHTS_ADMIN, "", {IDYES, IDNO}, SaveStatus::Saved, QString(), {backup, journal}, false},
        {RIGHTS_ADMIN, "", {IDYES, IDYES}, SaveStatus::Saved, QString(), {backup, journal}, true},
    };
    for (const Case& c : cases) {
        CTableQuestions ask;
        ask.answers = c.answers;
        bool deleteJournal = false;
        const CSaveOutcome out = CarryForward::Ask(c.rights, U(c.category), ask, &deleteJournal);
        EXPECT_EQ(out.status, c.status) << c.category;
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(ask.asked, c.asked);
        EXPECT_EQ(deleteJournal, c.deleteJournal);
    }
}

// The command runs as a long job: the job runner gets it under its caption, the job shows its
// stages and the products done, and 停止 between two batches leaves those batches done, the
// rest and the other old records untouched, the date indexes in place, and says so; the
// next run ends as one uninterrupted run would have.
TEST_F(CarryForwardTest, RunsAsAJobAndAStopBetweenBatchesSaysWhatItLeft)
{
    const QStringList codes = SevenProducts();
    const QStringList indexes = MovementIndexes(Db());
    CarryForward::Batches batches;
    batches.products = 2;
    const QString once = StateAfterOneRun(Db(), batches);

    // the runner the screen gives: here the job runs on this thread, stopped after batch 2
    CJobProgress job;
    QStringList titles;
    std::vector<std::pair<qint64, qint64>> done;
    const CarryForward::JobRunner runner = [&](const QString& title, const JobWork& work) {
        titles << title;
        return RunJobHere(work, &job);
    };
    batches.afterBatch = [&](int batch) {
        const CJobProgress::Snapshot s = job.Read();
        done.emplace_back(s.done, s.total);
        if (batch == 2)
            job.AskStop();
    };
    ListAll();
    const QString shownBefore = list.CellText(1, SF_OPENING);
    m_nAsked = 0;
    SetMessageBoxHook([this](const QString& text, unsigned) {
        m_messages << text;
        return ++m_nAsked <= 2 ? IDYES : IDOK;
    });
    EXPECT_FALSE(CarryForward::RunOnList(list, kToday, g_nRights, runner, nullptr, &batches));
    EXPECT_EQ(titles, QStringList{U("上年度盘点")});
    EXPECT_EQ(done, (std::vector<std::pair<qint64, qint64>>{{2, 7}, {4, 7}}));
    EXPECT_EQ(job.Read().stage, CarryForward::ProductsStageText());
    ASSERT_EQ(m_messages.size(), 3);
    EXPECT_EQ(m_messages[2], CarryForward::StoppedText(4, 7));
    for (int p = 0; p < 7; ++p)
        EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 出入库明细 WHERE 产品编码=? AND 日期<? AND 理由<>?"),
                        {codes[p].toLongLong(), U("2026-01-01"), U("上年度盘点")}),
                  p < 4 ? 0 : p + 2)
            << p;
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 出入库单")), 1);
    EXPECT_EQ(MovementIndexes(Db()), indexes); // the stop put back what the first batch set aside
    EXPECT_EQ(list.CellText(1, SF_OPENING), shownBefore); // the list is left as it was

    // again, to its end: the stages run through, the list shows the carried quantities
    titles.clear();
    done.clear();
    batches.afterBatch = {};
    CJobProgress second;
    const CarryForward::JobRunner watched = [&](const QString& title, const JobWork& work) {
        titles << title;
        return RunJobHere(work, &second);
    };
    m_nAsked = 0;
    m_messages.clear();
    EXPECT_TRUE(CarryForward::RunOnList(list, kToday, g_nRights, watched, nullptr, &batches));
    EXPECT_EQ(titles, QStringList{U("上年度盘点")});
    EXPECT_EQ(second.Read().stage, CarryForward::DeletingStageText());
    EXPECT_FALSE(second.Read().stoppable);
    EXPECT_EQ(m_messages.size(), 2); // the two questions, nothing after
    EXPECT_EQ(CarryForwardState(Db()), once);
    EXPECT_EQ(MovementIndexes(Db()), indexes);
    EXPECT_EQ(list.CellText(1, SF_CODE).trimmed(), codes[0]);
    EXPECT_EQ(list.CellText(1, SF_OPENING), Db().QueryValue(U("SELECT 数量 FROM 出入库明细 WHERE 产品编码=? AND 理由='上年度盘点'"),
                                                           {codes[0].toLongLong()}).toString());
}

// The connection lost in the third batch: the message says what stays (the products of the
// batches done) and what is as it was, and nothing that contradicts it (the lost connection's
// own text speaks of a save that stored nothing).
TEST_F(CarryForwardTest, AFailureSaysTheBatchesDoneStay)
{
    const QStringList codes = SevenProducts();
    CarryForward::Batches batches;
    batches.products = 2;
    CJobProgress job;
    const CarryForward::JobRunner runner = [&](const QString&, const JobWork& work) { return RunJobHere(work, &job); };
    batches.afterBatch = [](int batch) {
        if (batch == 2) // what the server connection throws when its session ends in the next batch
            throw CDbException(DbWorkLostText(U("server closed the connection unexpectedly")), DbErrorKind::Unreachable);
    };
    m_nAsked = 0;
    SetMessageBoxHook([this](const QString& text, unsigned) {
        m_messages << text;
        return ++m_nAsked <= 2 ? IDYES : IDOK;
    });
    ListAll();
    EXPECT_FALSE(CarryForward::RunOnList(list, kToday, g_nRights, runner, nullptr, &batches));
    ASSERT_EQ(m_messages.size(), 3);
    const QString told = m_messages[2];
    EXPECT_TRUE(told.contains(U("已结转4个产品(共7个)"))) << told.toStdString();
    EXPECT_FALSE(told.contains(U("没有存入数据库"))) << told.toStdString();
    EXPECT_FALSE(told.contains(U("再保存一次"))) << told.toStdString();
    for (int p = 0; p < 7; ++p)
        EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 出入库明细 WHERE 产品编码=? AND 日期<? AND 理由<>?"),
                        {codes[p].toLongLong(), U("2026-01-01"), U("上年度盘点")}),
                  p < 4 ? 0 : p + 2)
            << p;
}

// 停止 after the first batch, then run after run one batch further: each stop puts back the
// date indexes the first batch of its run set aside, and the runs together end as one
// uninterrupted run.
TEST_F(CarryForwardTest, AStopAfterTheFirstBatchPutsTheDateIndexesBack)
{
    SevenProducts();
    const QStringList indexes = MovementIndexes(Db());
    ASSERT_TRUE(indexes.contains(U("ix_出入库明细_日期_产品编码_序号")));
    CarryForward::Batches batches;
    batches.products = 2;
    const QString once = StateAfterOneRun(Db(), batches);
    ListAll();
    SetMessageBoxHook([this](const QString& text, unsigned) {
        m_messages << text;
        return IDYES;
    });
    int stops = 0;
    for (;;) {
        CJobProgress job;
        const CarryForward::JobRunner runner = [&](const QString&, const JobWork& work) {
            return RunJobHere(work, &job);
        };
        batches.afterBatch = [&](int batch) {
            if (batch == stops + 1)
                job.AskStop();
        };
        if (CarryForward::RunOnList(list, kToday, g_nRights, runner, nullptr, &batches))
            break;
        ++stops;
        EXPECT_EQ(MovementIndexes(Db()), indexes) << stops;
        ASSERT_LT(stops, 10);
    }
    EXPECT_EQ(stops, 3); // four batches of products: the first three runs stop
    EXPECT_EQ(CarryForwardState(Db()), once);
    EXPECT_EQ(MovementIndexes(Db()), indexes);
}

// After a run the list shows each product's carried quantity in 上期盘存 (0 for one without
// old rows) with no row written: the cells read it when shown; the next fill shows the
// stored figures again.
TEST_F(CarryForwardTest, TheListShowsTheCarriedQuantitiesWithoutWritingItsRows)
{
    const QStringList codes = SevenProducts();
    const QString fresh = Insert({{"产品名称", U("新品")}, {"序号", 8}, {"上期盘存", 5.0}});
    ListAll();
    ASSERT_EQ(list.m_nRows, 9);
    m_nAnswer = IDYES;
    ASSERT_TRUE(RunCommand());
    const QString opening = U("SELECT 数量 FROM 出入库明细 WHERE 产品编码=? AND 理由='上年度盘点'");
    for (int r = 1; r < list.m_nRows; ++r) {
        const QString code = list.CellText(r, SF_CODE).trimmed();
        const QVariant carried = Db().QueryValue(opening, {code.toLongLong()});
        EXPECT_EQ(list.CellText(r, SF_OPENING), code == fresh ? U("0") : CarryForward::QuantityText(carried.toDouble()))
            << r;
        EXPECT_FALSE(grid.RowHasOwnTexts(r)) << r;
    }
    ListAll();
    EXPECT_EQ(list.CellText(RowOf(fresh), SF_OPENING), U("5"));
}

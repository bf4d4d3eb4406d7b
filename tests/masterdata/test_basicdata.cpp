// The base-data editor's rules: columns, checks and storing of 存盘, deleting, searching,
// new parties, category renames, period buttons, ages and years of service.
#include "masterdata/BaseDataRules.h"

#include "common/SaveBoxes.h"
#include "core/TextFile.h"
#include "save/Values.h"
#include "support/AppFixture.h"
#include "support/TableDump.h"
#include "support/TableQuestions.h"
#include "support/TestEngine.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace BaseData;

namespace {

// The tests load a table into a CBaseDataSheet, edit its cells as text, run the checks and the
// storing, then read the table back with SQL. In a sheet, column 0 is the row's number and column
// 1 its key, with the other fields after them. The checks may change cells as well as refuse them,
// so CheckRows comes before StoreRows wherever both are used. The wrappers turn returned refusals
// and notices into message boxes, which the tests read from m_messages. The period and age rules
// at the end need no database.
class BasicDataTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The table file must be in place before it is loaded, since the pinyin codes expected
        // further down are built from it. A failed copy ends SetUp here.
        ASSERT_TRUE(TextFile::CopyFile(QStringLiteral(":/py_gb.txt"), m_home.File(QStringLiteral("py_gb.txt"))));
        theApp.LoadPinyinTable();
    }

    // The sheet of a mode with every row of the table.
    CBaseDataSheet Load(const QString& table)
    {
        CBaseDataSheet sheet;
        sheet.table = table;
        CRecordset rs;
        rs.Open(Db(), QStringLiteral("SELECT * FROM %1").arg(table));
        // The columns are set up from the recordset's fields and the rows are then filled into
        // them, so the order of the two calls matters. Title and width files in the application
        // directory are read here too, so a test must write them before calling Load.
        LoadColumns(sheet, rs, theApp.m_strAppDir);
        FillRows(sheet, rs);
        return sheet;
    }

    QString Value(const QString& sql, const QVariantList& params = {})
    {
        CRecordset rs;
        rs.Open(Db(), sql, params);
        return rs.IsEOF() ? QStringLiteral("<none>") : theApp.GetFieldText(rs, 0);
    }

    // The first column of every row, joined with ",".
    QString Column(const QString& sql)
    {
        // The order of the result is that of the query, so callers sort by key to get a fixed
        // text.
        CRecordset rs;
        rs.Open(Db(), sql);
        QStringList out;
        for (; !rs.IsEOF(); rs.MoveNext())
            out << theApp.GetFieldText(rs, 0);
        return out.join(QLatin1Char(','));
    }

    // The operator's context on the test's connection.
    CSaveContext Context()
    {
        CSaveContext context = theApp.SaveContext();
        // Saving goes through the same connection the test reads with, so table dumps before and
        // after a save can be compared directly.
        context.connection = &Db();
        return context;
    }
    // The writes as the screen runs them: the messages they return shown afterwards.
    static void Show(const QStringList& messages)
    {
        for (const QString& text : messages)
            AfxMessageBox(text, MB_OK);
    }
    static int StoreRows(CDbConnection& conn, CBaseDataSheet& s)
    {
        QStringList refusals;
        // The qualified name is needed: inside the class a plain StoreRows would find this wrapper
        // and not the function of the namespace. The same holds for the wrappers below.
        const int n = BaseData::StoreRows(conn, s, &refusals);
        Show(refusals);
        return n;
    }
    static int StoreRowsByKey(CDbConnection& conn, CBaseDataSheet& s, const QVector<int>& rows, bool skipEmptyCells)
    {
        QStringList refusals;
        const int n = BaseData::StoreRowsByKey(conn, s, rows, skipEmptyCells, &refusals);
        Show(refusals);
        return n;
    }
    static int PlaceProcesses(CDbConnection& conn, const QString& category)
    {
        QStringList notices;
        const int n = BaseData::PlaceProcesses(conn, category, &notices);
        Show(notices);
        return n;
    }

    // 存盘's checks as the screen runs them: the questions and the refusal as message boxes.
    bool CheckRows(CBaseDataSheet& s)
    {
        // Questions appear as message boxes and get the fixture's m_nAnswer as their reply.
        // Nothing is written to the database here, but the sheet itself may come back changed,
        // with cut texts or new pinyin codes.
        CBoxQuestions ask;
        const CSaveOutcome outcome = BaseData::CheckRows(theApp.SaveContext(), s, ask);
        ShowSaveOutcome(outcome);
        return outcome.Saved();
    }

    int Count(const QString& table) { return Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }

    void Set(CBaseDataSheet& s, int row, const char* field, const QString& text)
    {
        const int c = s.ColumnOf(QString::fromUtf8(field));
        // Column 0 holds the row number, so a field must be found above it. The assertion leaves
        // only this helper; the test itself runs on, with the failure recorded.
        ASSERT_GT(c, 0) << field;
        s.Cell(row, c) = text;
    }
};

TEST_F(BasicDataTest, ColumnsTitlesAndWidthsFollowModeAndFiles)
{
    TextFile::WriteLines(m_home.File(QStringLiteral("客户显示字段.txt")),
                         {QStringLiteral("客户编码(勿改)"), QStringLiteral("客户类别"), QStringLiteral("姓名")},
                         LineEnd::CrCrLf);
    // Of the third line only the leading number counts, so "77;x" gives 77. Columns past the
    // file's three lines get their widths from the mode or the field.
    TextFile::WriteLines(m_home.File(QStringLiteral("客户列表宽.txt")), {QStringLiteral("40"), QStringLiteral("0"), QStringLiteral("77;x")},
                         LineEnd::CrCrLf);
    const CBaseDataSheet s = Load(QStringLiteral("客户"));
    ASSERT_EQ(s.FieldCount(), 20);
    EXPECT_EQ(s.cols[1].field, QStringLiteral("客户编码"));
    EXPECT_EQ(s.cols[3].title, QStringLiteral("姓名"));      // line 3 of the title file
    EXPECT_EQ(s.cols[4].title, QStringLiteral("性别"));      // no line: the field name
    EXPECT_EQ(s.cols[1].width, 0);
    EXPECT_EQ(s.cols[2].width, 77);                           // the width file wins
    EXPECT_EQ(s.cols[5].width, 0);                            // 拼音码 hidden by the mode
    EXPECT_EQ(s.cols[6].width, 100);
    EXPECT_EQ(s.cols[17].width, 80); // 应收款: a double of 8 bytes, title 6
}

// Leaving the editor stores the widths only when one of them changed: a file written afresh
// is flushed to the disk, a wait for nothing when the next opening loads the same widths.
TEST_F(BasicDataTest, TheWidthFileIsWrittenOnlyWhenAWidthChanged)
{
    const QString path = WidthFilePath(theApp.m_strAppDir, QStringLiteral("供应商"));
    const QDateTime before = QDateTime::currentDateTime().addDays(-1);
    // Setting the file's time back a day makes a later write visible at once. Two writes close
    // together could otherwise carry the same time, and the test would miss the second.
    auto age = [&] {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(before, QFileDevice::FileModificationTime));
    };
    auto untouched = [&] { return QFileInfo(path).lastModified() == before; };

    CBaseDataSheet s = Load(QStringLiteral("供应商"));
    QVector<int> widths;
    for (const BaseDataColumn& c : s.cols)
        widths << c.width;
    EXPECT_FALSE(StoreWidths(s, theApp.m_strAppDir, widths)); // the mode's own widths
    EXPECT_FALSE(QFileInfo::exists(path));
    widths[3] = 123;
    EXPECT_TRUE(StoreWidths(s, theApp.m_strAppDir, widths));
    age();
    // The sheet was not loaded again in between, so the comparison must be with the widths last
    // stored and not with those found at loading.
    EXPECT_FALSE(StoreWidths(s, theApp.m_strAppDir, widths));
    EXPECT_TRUE(untouched());
    // the next opening loads what was written: still nothing to write, until a width changes
    CBaseDataSheet again = Load(QStringLiteral("供应商"));
    EXPECT_EQ(again.cols[3].width, 123);
    EXPECT_FALSE(StoreWidths(again, theApp.m_strAppDir, widths));
    EXPECT_TRUE(untouched());
    // A width of 0 hides the column and is a change like any other. It must come back as 0 on the
    // next load and not be replaced by the default width.
    widths[3] = 0;
    EXPECT_TRUE(StoreWidths(again, theApp.m_strAppDir, widths));
    EXPECT_FALSE(untouched());
    EXPECT_EQ(Load(QStringLiteral("供应商")).cols[3].width, 0);
}

TEST_F(BasicDataTest, QueriesLimitOnlyProcessesAndStockRows)
{
    g_nWarehouseCount = 2;
    g_strWarehouseCode[0] = QStringLiteral("001");
    g_strWarehouseCode[1] = QStringLiteral("002");
    std::array<bool, 8> flags{};
    flags[1] = true;
    // The warehouse bit goes by position in g_strWarehouseCode, so bit 1 stands for the second
    // entry, 002. The code is bound as a parameter and not written into the SQL.
    const SqlText p = BaseQuery(QStringLiteral("工序"), RIGHT_DISPATCH | WarehouseBit(1), flags, {});
    EXPECT_TRUE(p.sql.contains(QStringLiteral("仓库代号=?")));
    EXPECT_EQ(p.params, QVariantList{QStringLiteral("002")});
    // The condition that is always true lets later parts be added with AND whether or not a limit
    // came before them.
    EXPECT_EQ(BaseQuery(QStringLiteral("客户"), RIGHT_SALES, flags, {}).sql, QStringLiteral("SELECT * FROM 客户  where 1=1 "));
    const SqlText w = BaseQuery(QStringLiteral("产品仓库分布"), 99, flags, QStringLiteral("一号仓"));
    EXPECT_EQ(w.params, QVariantList{QStringLiteral("一号仓")});
    // The category is matched by its beginning, so 沙发 also finds its subcategories. Its parameter
    // is added last, in step with its placeholder at the end of the SQL.
    const SqlText c = CategoryQuery(w, QStringLiteral("产品仓库分布"), QStringLiteral("沙发"));
    EXPECT_TRUE(c.sql.endsWith(QStringLiteral(" AND (产品类别 LIKE ?)")));
    EXPECT_EQ(c.params.last().toString(), QStringLiteral("沙发%"));

    // processes of other warehouses stay out of the list
    Db().Execute(QStringLiteral("INSERT INTO 工序 (工序类别, 名称, 仓库代号, 排序号) VALUES ('木工', 'a', '001', 1), ('木工', 'b', '002', 2)"));
    CRecordset rs;
    // Both rows match the prefix 木, so only the warehouse limit can drop row a.
    rs.Open(Db(), CategoryQuery(p, QStringLiteral("工序"), QStringLiteral("木")).sql, CategoryQuery(p, QStringLiteral("工序"), QStringLiteral("木")).params);
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(theApp.GetFieldText(rs, QStringLiteral("名称")), QStringLiteral("b"));
}

TEST_F(BasicDataTest, ModeRights)
{
    EXPECT_TRUE(ModeAdmitted(QStringLiteral("产品仓库分布"), 99));
    EXPECT_TRUE(ModeAdmitted(QStringLiteral("供应商"), RIGHT_RECEIPT));
    // The same right can open one mode and not another: RIGHT_RECEIPT admits suppliers but not
    // customers.
    EXPECT_FALSE(ModeAdmitted(QStringLiteral("客户"), RIGHT_RECEIPT));
    EXPECT_TRUE(ModeAdmitted(QStringLiteral("客户"), RIGHT_SALES));
    EXPECT_TRUE(ModeAdmitted(QStringLiteral("工序"), RIGHT_DISPATCH));
    EXPECT_TRUE(ModeAdmitted(QStringLiteral("员工"), RIGHT_FINANCE));
    EXPECT_FALSE(ModeAdmitted(QStringLiteral("产品仓库分布"), RIGHT_SALES));
}

TEST_F(BasicDataTest, CellChecksGiveTheirMessagesAndEndTheSave)
{
    struct Case {
        const char* field;
        const char* text;
        const char* message; // empty: passes
    } cases[] = {
        {"出生日期", "2011.3.5", ""},
        {"出生日期", "2011-13-5", "2011-13-5日期格式不对！"},
        {"出生日期", "5.3.2011", "5.3.2011日期格式不对！"},
        {"顺序", "12a", "12a数字中有非法字符！"},
        {"工资", "-12.5", ""},
    };
    for (const Case& c : cases) {
        CBaseDataSheet s = Load(QStringLiteral("员工"));
        const int r = s.AppendRow();
        // The three required fields are filled first, so that a refusal can only come from the
        // field under test.
        Set(s, r, "姓名", QStringLiteral("张三"));
        Set(s, r, "仓库代号", QStringLiteral("001"));
        Set(s, r, "工号", QStringLiteral("7"));
        Set(s, r, c.field, QString::fromUtf8(c.text));
        m_messages.clear();
        EXPECT_EQ(CheckRows(s), *c.message == 0) << c.text;
        EXPECT_EQ(m_messages.join(QLatin1Char('|')), QString::fromUtf8(c.message)) << c.text;
    }
}

// Every bad number and date of a row is refused before anything is written, with the cell's
// message, the row and the field; the sound neighbours are stored.
TEST_F(BasicDataTest, BadValuesAreRefusedBeforeAnyWrite)
{
    Db().Execute(QStringLiteral("INSERT INTO 员工 (姓名, 工资, 仓库代号, 工号) VALUES ('李四', 100, '001', '9')"));
    // Some of these are numbers to a C++ parser but are still refused: 1e300 is a finite double,
    // and +5 is turned away although -3 is stored further down.
    const char* const badNumbers[] = {"NaN", "inf", "-inf", "1e309", "1e300", "1.2.3", "+5",
                                      "1-2", "abc", ".",   "-.",   "99999999999999999999"};
    const char* const badDates[] = {"2025-02-30", "2025-13-01", "abc"};
    struct Case {
        const char* field;
        QString text;
        QString message;
    };
    QVector<Case> cases;
    for (const char* t : badNumbers)
        cases.append({"工资", QString::fromUtf8(t), Values::CellNumberMessage(QString::fromUtf8(t))});
    for (const char* t : badDates)
        cases.append({"出生日期", QString::fromUtf8(t), Values::CellDateMessage(QString::fromUtf8(t))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        CBaseDataSheet s = Load(QStringLiteral("员工"));
        // This row comes before the bad one. If rows were stored as they were checked, this edit
        // would already be in the table when the bad cell was found, and the dumps would differ.
        Set(s, 0, "姓名", QStringLiteral("李四改")); // a sound edit of the first row
        const int r = s.AppendRow();
        Set(s, r, "姓名", QStringLiteral("张三"));
        Set(s, r, "仓库代号", QStringLiteral("001"));
        Set(s, r, "工号", QStringLiteral("7"));
        Set(s, r, c.field, c.text);
        const QString before = DumpAllTables(Db());
        CTableQuestions ask;
        const CSaveOutcome o = SaveRows(Context(), s, ask);
        EXPECT_EQ(o, SaveStatus::Refused);
        EXPECT_EQ(o.message, c.message);
        // The outcome names the row by its index in the sheet, which is 1 here, not by the number
        // shown in column 0.
        EXPECT_EQ(o.line, r);
        EXPECT_EQ(o.field, QString::fromUtf8(c.field));
        EXPECT_TRUE(ask.asked.isEmpty());
        EXPECT_EQ(DumpAllTables(Db()), before);
    }
    // Blanks around a number are dropped, so " 32.00 " is stored as 32.
    struct Sound {
        const char* wage;
        double stored; // an empty wage is stored as nothing, read as 0
    } sound[] = {{"12.5", 12.5}, {" 32.00 ", 32}, {"-3", -3}, {"0.01", 0.01}, {"", 0}};
    for (const Sound& c : sound) {
        SCOPED_TRACE(c.wage);
        // The row of the previous pass is removed so that the query by name below can only find
        // the one just saved.
        Db().Execute(QStringLiteral("DELETE FROM 员工 WHERE 姓名='张三'"));
        CBaseDataSheet s = Load(QStringLiteral("员工"));
        const int r = s.AppendRow();
        Set(s, r, "姓名", QStringLiteral("张三"));
        Set(s, r, "仓库代号", QStringLiteral("001"));
        Set(s, r, "工号", QStringLiteral("7"));
        Set(s, r, "工资", QString::fromUtf8(c.wage));
        CTableQuestions ask;
        const CSaveOutcome o = SaveRows(Context(), s, ask);
        ASSERT_EQ(o, SaveStatus::Saved) << o.message.toStdString();
        const QString wage = Value(QStringLiteral("SELECT 工资 FROM 员工 WHERE 姓名='张三'"));
        // -1 is not among the expected values, so a text that can't be read as a number fails the
        // comparison.
        EXPECT_DOUBLE_EQ(Values::Number(wage, Values::Limit::Money).value_or(-1), c.stored) << wage.toStdString();
    }
}

TEST_F(BasicDataTest, RequiredFieldsPerMode)
{
    struct Case {
        const char* table;
        const char* empty;
        const char* message;
    } cases[] = {
        {"员工", "姓名", "姓名不能为空！"},
        {"员工", "仓库代号", "仓库代号不能为空！"},
        {"员工", "工号", "工号不能为空！"},
        {"工序", "仓库代号", "仓库代号不能为空！"},
        {"工序", "排序号", "排序号不能为空！"},
        {"供应商", "供应商类别", "供应商类别不能为空！"},
        {"供应商", "供应商", "供应商不能为空！"},
    };
    // Each case fills every required field its table has, apart from the one under test. 排序号 gets
    // a digit because "x" would be refused as a number and hide the message that is expected.
    const QStringList fill{QStringLiteral("姓名"), QStringLiteral("仓库代号"), QStringLiteral("工号"),
                           QStringLiteral("排序号"), QStringLiteral("供应商类别"), QStringLiteral("供应商")};
    for (const Case& c : cases) {
        CBaseDataSheet s = Load(QString::fromUtf8(c.table));
        const int r = s.AppendRow();
        for (const QString& f : fill)
            if (s.ColumnOf(f) > 0 && f != QString::fromUtf8(c.empty))
                s.Cell(r, s.ColumnOf(f)) = f == QStringLiteral("排序号") ? QStringLiteral("3") : QStringLiteral("x");
        m_messages.clear();
        EXPECT_FALSE(CheckRows(s)) << c.table << c.empty;
        // Exactly one message: the check ends at the first empty field.
        EXPECT_EQ(m_messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Count(QString::fromUtf8(c.table)), 0);
    }
}

TEST_F(BasicDataTest, OverlongTextsAreCutOnWholeCharactersOrEndTheSave)
{
    // The two types are measured differently: CHAR in GBK bytes, VARCHAR in characters. Three
    // Chinese characters are 6 bytes and exceed CHAR(5) by 1, while five characters exceed
    // VARCHAR(3) by 2.
    Db().ExecuteScript(QStringLiteral("CREATE TABLE 短表 (编号 int IDENTITY(1,1), 代码 CHAR(5), 名称 VARCHAR(3))"));
    CBaseDataSheet s = Load(QStringLiteral("短表"));
    const int r = s.AppendRow();
    s.Cell(r, 2) = QStringLiteral("甲乙丙");   // 6 GBK bytes in 5
    s.Cell(r, 3) = QStringLiteral("一二三四五"); // 5 characters in 3
    // Answering no ends the check at the first overlong cell, so the second is never asked about
    // and both texts stay whole.
    m_nAnswer = IDNO;
    EXPECT_FALSE(CheckRows(s));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0], QStringLiteral("甲乙丙\r\n\r\n 代码字段太长了!多了1个字符。是否自动丢弃多余部分？"));
    EXPECT_EQ(s.Cell(r, 2), QStringLiteral("甲乙丙"));

    m_messages.clear();
    m_nAnswer = IDYES;
    EXPECT_TRUE(CheckRows(s));
    // Five bytes would split the third character, so the cut falls back to 4 bytes.
    EXPECT_EQ(s.Cell(r, 2), QStringLiteral("甲乙"));       // never half a character
    EXPECT_EQ(s.Cell(r, 3), QStringLiteral("一二三"));
    EXPECT_TRUE(m_messages[1].contains(QStringLiteral("多了2个字符。")));
    StoreRows(Db(), s);
    EXPECT_EQ(Value(QStringLiteral("SELECT 代码 FROM 短表")), QStringLiteral("甲乙"));
}

TEST_F(BasicDataTest, SaveRecomputesPinyinAndGivesNewRowsTheirKeys)
{
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名, 拼音码) VALUES ('批发', '旧名', 'x')"));
    CBaseDataSheet s = Load(QStringLiteral("客户"));
    ASSERT_EQ(s.RowCount(), 1);
    Set(s, 0, "客户名", QStringLiteral("张三丰"));
    const int r = s.AppendRow();
    Set(s, r, "客户类别", QStringLiteral("零售"));
    // The code takes one initial for each Chinese character and the Latin letters in lower case:
    // nine initials and abc make 12 letters, of which the field keeps 10.
    Set(s, r, "客户名", QStringLiteral("中华人民共和国万岁ABC"));
    ASSERT_TRUE(CheckRows(s));
    EXPECT_EQ(s.Cell(0, 5), QStringLiteral("zsf"));
    EXPECT_EQ(s.Cell(r, 5), QStringLiteral("zhrmghgwsa")); // cut to 10 bytes
    EXPECT_TRUE(s.Cell(r, 1).isEmpty());
    StoreRows(Db(), s);
    // Storing writes the new key back into the sheet. Without it a second save of the same list
    // could not tell that the row already has a record.
    EXPECT_FALSE(s.Cell(r, 1).isEmpty());
    EXPECT_EQ(Count(QStringLiteral("客户")), 2);
    EXPECT_EQ(Value(QStringLiteral("SELECT 客户名 FROM 客户 WHERE 客户编码=?"), {s.Cell(0, 1).toLongLong()}),
              QStringLiteral("张三丰"));
    EXPECT_EQ(Value(QStringLiteral("SELECT 拼音码 FROM 客户 WHERE 客户编码=?"), {s.Cell(r, 1).toLongLong()}),
              QStringLiteral("zhrmghgwsa"));
}

TEST_F(BasicDataTest, RowsPairWithRecordsByKeyAfterASearch)
{
    Db().Execute(QStringLiteral("INSERT INTO 供应商 (供应商类别, 供应商) VALUES ('木材', '甲'), ('木材', '乙'), ('五金', '丙')"));
    CBaseDataSheet s = Load(QStringLiteral("供应商"));
    const QVector<int> found = SearchRows(s, QStringLiteral("丙"));
    ASSERT_EQ(found, QVector<int>{2});
    // Going from the last row to the first keeps the indexes in found valid while rows are
    // removed.
    for (int r = s.RowCount() - 1; r >= 0; --r)
        if (!found.contains(r))
            s.RemoveRow(r, false);
    EXPECT_EQ(s.Cell(0, 0), QStringLiteral("3")); // searched rows keep their numbers
    // Row 0 of the sheet is now the third record of the table. Pairing rows with records by
    // position would give this phone number to 甲.
    Set(s, 0, "电话", QStringLiteral("555"));
    ASSERT_TRUE(CheckRows(s));
    StoreRows(Db(), s);
    EXPECT_EQ(Value(QStringLiteral("SELECT 电话 FROM 供应商 WHERE 供应商='丙'")), QStringLiteral("555"));
    EXPECT_EQ(Value(QStringLiteral("SELECT 电话 FROM 供应商 WHERE 供应商='甲'")), QString());
    // An empty search text matches the one row left instead of finding nothing.
    EXPECT_EQ(SearchRows(s, QString()).size(), 1);
}

TEST_F(BasicDataTest, ARefusedCellLeavesTheFieldAndTheRestIsWritten)
{
    Db().Execute(QStringLiteral("INSERT INTO 员工 (姓名, 顺序, 仓库代号, 工号) VALUES ('李四', 4, '001', '9')"));
    CBaseDataSheet s = Load(QStringLiteral("员工"));
    Set(s, 0, "顺序", QStringLiteral("."));   // passes the character test, not a number
    Set(s, 0, "工号", QStringLiteral("10"));
    // The row check is left out on purpose so that the bad cell reaches the storing step. There it
    // costs only its own field: one message, the old 4 stays, and the rest of the row is written.
    // SaveRows, in contrast, refuses the whole save.
    StoreRows(Db(), s);
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT 顺序 FROM 员工")), QStringLiteral("4"));
    EXPECT_EQ(Value(QStringLiteral("SELECT 工号 FROM 员工")), QStringLiteral("10"));
}

// Workstation 2 set the customer's 地址 and posted a sale (应收款) after this list was read;
// 存盘 of this list writes its edited 电话 and leaves theirs. An edit of a field the other
// workstation changed meanwhile is refused, nothing is written, and the edit stays.
TEST_F(BasicDataTest, SaveWritesOnlyEditedCellsAndRefusesFieldsChangedMeanwhile)
{
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名, 拼音码, 应收款) VALUES ('批发', '张三', 'zs', 0)"));
    CBaseDataSheet s = Load(QStringLiteral("客户"));
    Db().Execute(QStringLiteral("UPDATE 客户 SET 地址='北京路1号', 应收款=100")); // workstation 2
    Set(s, 0, "电话", QStringLiteral("555"));
    ASSERT_TRUE(CheckRows(s));
    StoreRows(Db(), s);
    EXPECT_EQ(Value(QStringLiteral("SELECT 地址 FROM 客户")), QStringLiteral("北京路1号"));
    EXPECT_EQ(Value(QStringLiteral("SELECT 应收款 FROM 客户")), QStringLiteral("100"));
    EXPECT_EQ(Value(QStringLiteral("SELECT 电话 FROM 客户")), QStringLiteral("555"));
    // the same list saved again: what it stored itself is no change by another user
    Set(s, 0, "电话", QStringLiteral("666"));
    StoreRows(Db(), s);
    EXPECT_EQ(Value(QStringLiteral("SELECT 电话 FROM 客户")), QStringLiteral("666"));

    Db().Execute(QStringLiteral("UPDATE 客户 SET 电话='777'")); // workstation 2 again
    Set(s, 0, "电话", QStringLiteral("888"));
    // Nobody else touched this field, so it could be stored by itself. It shows that one conflict
    // holds back the whole row.
    Set(s, 0, "备注", QStringLiteral("老客户"));
    // A conflict arrives as an exception, not as a refusal in the list, so passing this call
    // without one has to be reported as a failure.
    try {
        StoreRows(Db(), s);
        ADD_FAILURE() << "the save went through";
    } catch (const CDbException& e) {
        EXPECT_EQ(e.Description(), QStringLiteral("数据已被其他用户修改，请刷新后再试"));
    }
    EXPECT_EQ(Value(QStringLiteral("SELECT 电话 FROM 客户")), QStringLiteral("777"));
    EXPECT_EQ(Value(QStringLiteral("SELECT 备注 FROM 客户")), QString()) << "nothing of the row is written";
    EXPECT_EQ(s.Cell(0, s.ColumnOf(QStringLiteral("电话"))), QStringLiteral("888")) << "the edit stays";
}

TEST_F(BasicDataTest, DeleteByKeyAndUnsavedRows)
{
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户名) VALUES ('a'), ('b')"));
    CBaseDataSheet s = Load(QStringLiteral("客户"));
    // A row that was never saved has no key. The call then returns false and deletes nothing, as
    // the count at the end confirms.
    EXPECT_FALSE(DeleteByKey(Db(), QStringLiteral("客户"), s.KeyField(), QString()));
    EXPECT_TRUE(DeleteByKey(Db(), QStringLiteral("客户"), s.KeyField(), s.Cell(1, 1)));
    EXPECT_EQ(Value(QStringLiteral("SELECT 客户名 FROM 客户")), QStringLiteral("a"));
    EXPECT_EQ(Count(QStringLiteral("客户")), 1);
}

TEST_F(BasicDataTest, NewPartiesAreStoredAtOnceWithTheirFields)
{
    NewParty c;
    c.category = QStringLiteral("批发");
    c.name = QStringLiteral("王五");
    c.workUnit = QStringLiteral("木器厂");
    c.phone = QStringLiteral("123");
    c.remark = QStringLiteral("老客户");
    const QString key = AddParty(theApp.SaveContext(), QStringLiteral("客户"), c);
    EXPECT_FALSE(key.isEmpty());
    // In SQL, joining with a NULL gives NULL, so one field left unstored would empty the whole
    // text and fail the comparison.
    EXPECT_EQ(Value(QStringLiteral("SELECT 客户类别||'/'||客户名||'/'||拼音码||'/'||单位||'/'||电话||'/'||备注 FROM 客户")),
              QStringLiteral("批发/王五/ww/木器厂/123/老客户"));

    NewParty p;
    p.category = QStringLiteral("木材");
    p.name = QStringLiteral("赵六");
    p.workUnit = QStringLiteral("555");     // the row labelled 电话 on a supplier card
    p.phone = QStringLiteral("钱七");       // 联系人
    p.carModel = QStringLiteral("备注");
    AddParty(theApp.SaveContext(), QStringLiteral("供应商"), p);
    EXPECT_EQ(Value(QStringLiteral("SELECT 电话||'/'||联系人||'/'||备注||'/'||拼音码 FROM 供应商")),
              QStringLiteral("555/钱七/备注/zl"));
}

TEST_F(BasicDataTest, AddedGridRowTakesCategoryAndWarehouse)
{
    CBaseDataSheet s = Load(QStringLiteral("工序"));
    // The third argument becomes the new row's name unless it reads as a date. Here it does, so
    // column 3 stays empty, while 打磨 is taken over for the next row.
    const int a = AddGridRow(s, QStringLiteral("木工"), QStringLiteral("2011-3-5"));
    Set(s, a, "仓库代号", QStringLiteral("002"));
    // The warehouse is copied from the row added before, which is why it is set on row a first.
    const int b = AddGridRow(s, QStringLiteral("木工"), QStringLiteral("打磨"));
    EXPECT_EQ(s.Cell(b, 2), QStringLiteral("木工"));
    EXPECT_EQ(s.Cell(b, s.ColumnOf(QStringLiteral("仓库代号"))), QStringLiteral("002"));
    EXPECT_EQ(s.Cell(b, 3), QStringLiteral("打磨"));
    EXPECT_TRUE(s.Cell(a, 3).isEmpty());
    EXPECT_EQ(s.Cell(b, 0), QStringLiteral("2"));
}

TEST_F(BasicDataTest, RenamingACategoryRewritesAndStoresTheRowsShown)
{
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名) VALUES ('批发北京', 'a'), ('零售', 'b'), ('批发上海', 'c')"));
    CBaseDataSheet s = Load(QStringLiteral("客户"));
    // With 零售 taken off the screen, the sheet's rows 0 and 1 are the table's first and third
    // records. The stored result shows that they are paired by key.
    s.RemoveRow(1, false);
    // Only the beginning of the category is replaced, so 批发北京 becomes 团购北京 and keeps its ending.
    // The indexes returned are those of the changed rows, which are the ones to store.
    const QVector<int> changed = RenameCategoryInRows(s, QStringLiteral("批发"), QStringLiteral("团购"));
    EXPECT_EQ(changed, (QVector<int>{0, 1}));
    StoreRowsByKey(Db(), s, changed, true);
    EXPECT_EQ(Column(QStringLiteral("SELECT 客户类别 FROM 客户 ORDER BY 客户编码")),
              QStringLiteral("团购北京,零售,团购上海"));
    // An empty old name would be the beginning of every category, so it must change no row at all.
    EXPECT_TRUE(RenameCategoryInRows(s, QString(), QStringLiteral("x")).isEmpty());
}

TEST(BasicDataPeriod, MonthButtons)
{
    // The day of the starting date plays no part: the result is always the full neighbouring
    // month. 2011-1-5 goes back to December 2010, and February ends on the 28th or, in 2012, on
    // the 29th. Dates are written without leading zeros, even when the input had them.
    struct Case {
        bool next;
        const char* from;
        const char* newFrom;
        const char* newTo;
    } cases[] = {
        {false, "2011-1-5", "2010-12-1", "2010-12-31"},
        {false, "2011-3-1", "2011-2-1", "2011-2-28"},
        {false, "2012-3-1", "2012-2-1", "2012-2-29"},
        {true, "2011-11-1", "2011-12-1", "2011-12-31"},
        {true, "2011-12-9", "2012-1-1", "2012-1-31"},
        {true, "2011-03-01", "2011-4-1", "2011-4-30"},
    };
    for (const Case& c : cases) {
        // The end date is only an output, so the "x" put in must be overwritten.
        QString from = QString::fromUtf8(c.from), to = QStringLiteral("x");
        ASSERT_TRUE(c.next ? NextMonth(from, to) : PrevMonth(from, to)) << c.from;
        EXPECT_EQ(from, QString::fromUtf8(c.newFrom));
        EXPECT_EQ(to, QString::fromUtf8(c.newTo));
    }
    QString from = QStringLiteral("abc"), to = QStringLiteral("t");
    // A start that can't be read as a date returns false and stays as typed.
    EXPECT_FALSE(PrevMonth(from, to));
    EXPECT_EQ(from, QStringLiteral("abc"));
}

TEST(BasicDataPeriod, AgesAndYearsOfService)
{
    // Age is the difference of the calendar years, whatever the birthday: two weeks after a birth
    // in December it is already 1.
    EXPECT_EQ(AgeOn(QDate(2010, 12, 20), QDate(2011, 1, 3)), 1);
    // Service counts the year under way. From June 2008 to March 2011 two years are complete,
    // which gives 3; the anniversary on 15 June starts the fourth.
    EXPECT_EQ(ServiceYearsOn(QDate(2008, 6, 15), QDate(2011, 3, 5)), 3);
    EXPECT_EQ(ServiceYearsOn(QDate(2008, 6, 15), QDate(2011, 6, 14)), 3);
    EXPECT_EQ(ServiceYearsOn(QDate(2008, 6, 15), QDate(2011, 6, 15)), 4);
    EXPECT_EQ(ServiceYearsOn(QDate(2008, 6, 15), QDate(2011, 9, 1)), 4);
}

TEST_F(BasicDataTest, AgesAreStoredAtOpening)
{
    Db().Execute(QStringLiteral("INSERT INTO 员工 (姓名, 出生日期, 入厂日期, 年龄, 工龄) VALUES "
                                "('a', '1980-05-01', '2008-06-15', 0, 0), ('b', NULL, NULL, 7, 8)"));
    CRecordset rs;
    rs.Open(Db(), QStringLiteral("SELECT * FROM 员工  where 1=1  order by 工号"));
    // The count returned covers only rows that were changed. Employee b has no dates and keeps the
    // 7 and 8 entered by hand.
    EXPECT_EQ(UpdateAgesAndService(Db(), rs, QDate(2011, 3, 5)), 1);
    // 2011 - 1980 = 31, although the birthday in May is still to come on 5 March.
    EXPECT_EQ(Value(QStringLiteral("SELECT 年龄||'/'||工龄 FROM 员工 WHERE 姓名='a'")), QStringLiteral("31/3"));
    EXPECT_EQ(Value(QStringLiteral("SELECT 年龄||'/'||工龄 FROM 员工 WHERE 姓名='b'")), QStringLiteral("7/8"));
}

TEST_F(BasicDataTest, ProcessDiagramChecksAndMovesProcesses)
{
    Db().Execute(QStringLiteral("INSERT INTO 工序 (工序类别, 名称, 仓库代号, 排序号, x, y) VALUES "
                                "('木工', '开料', '001', 1, 5, 5), ('木工', '封边', '001', 2, 5, 5), "
                                "('油漆', '打磨', '001', 1, 7, 7), ('木工', '别库', '002', 9, 5, 5)"));
    // The category's processes stand in warehouse 001, where 开料 and 打磨 share number 1. Both stay
    // where they were, and the messages name the foreign category and the repeated number. Only 封边
    // is moved: its number 2 gives x = 1, with y = 0. The process in warehouse 002 is left alone.
    EXPECT_EQ(PlaceProcesses(Db(), QStringLiteral("木工")), 1);
    EXPECT_EQ(m_messages, (QStringList{QStringLiteral("“油漆-打磨”需要重新归类(检查仓库号和排序号)！"),
                                       QStringLiteral("1排序号有重复！")}));
    EXPECT_EQ(Column(QStringLiteral("SELECT x FROM 工序 ORDER BY 工序编码")), QStringLiteral("5,1,7,5"));
    EXPECT_EQ(Column(QStringLiteral("SELECT y FROM 工序 ORDER BY 工序编码")), QStringLiteral("5,0,7,5"));
}

TEST_F(BasicDataTest, DottedDatesAreStoredAsDates)
{
    Db().Execute(QStringLiteral("INSERT INTO 员工 (姓名, 仓库代号, 工号) VALUES ('李四', '001', '9')"));
    CBaseDataSheet s = Load(QStringLiteral("员工"));
    Set(s, 0, "出生日期", QStringLiteral("2011.3.5"));
    ASSERT_TRUE(CheckRows(s));
    StoreRows(Db(), s);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    // Only the first ten characters are compared, so a time part after the date would not matter.
    // The dotted text must come back with dashes and two-digit month and day.
    EXPECT_EQ(Value(QStringLiteral("SELECT 出生日期 FROM 员工")).left(10), QStringLiteral("2011-03-05"));
}

} // namespace

// Field text in and out and the small validation services.
#include "core/TextFile.h"
#include "support/AppFixture.h"

namespace {

// Stored values are turned into display text by theApp.GetFieldText, and typed text is checked and
// written by theApp.SetFieldValue; both work on the recordset the fixture keeps open on a one-row
// table. SetFieldValue returns an empty string when it accepts and the message otherwise, and the
// tests call Update themselves after a success. Smaller services follow: number and date checks,
// cutting by bytes, pinyin codes, warehouse lookups and picture files. Cases within a test share
// the one row, so their order matters.
class FieldTextTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Db().Execute(QStringLiteral(
            "CREATE TABLE 字段 (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 小 SMALLINT, 整 INTEGER, 浮 DOUBLE, "
            "日 DATETIME, 真 BOOLEAN, 文 VARCHAR(20))"));
        // The row gives the recordset something to stand on. Its fields other than the key start
        // as null, which the first case of the writing test relies on.
        Db().Execute(QStringLiteral("INSERT INTO 字段 (整) VALUES (NULL)"));
        rs.Open(Db(), QStringLiteral("SELECT * FROM 字段"));
    }
    // Stores a value in the row, saves it and returns its display text. The value stays there
    // afterwards, so each call must set the field it reads.
    QString Read(const char* field, const QVariant& stored)
    {
        rs.SetValue(QString::fromUtf8(field), stored);
        rs.Update();
        return theApp.GetFieldText(rs, QString::fromUtf8(field));
    }
    CRecordset rs;
};

} // namespace

TEST_F(FieldTextTest, ReadsValuesAsDisplayText)
{
    // Numbers are shown with at most four decimals and without trailing zeros: 3.14159 gives
    // 3.1416 and 100.0 gives 100, while -1e-5 rounds to zero but keeps its sign. Texts lose
    // trailing blanks and keep leading ones; a date given without a time is shown without one.
    struct Case {
        const char* field;
        QVariant stored;
        const char* text;
    } cases[] = {
        {"浮", 2.5, "2.5"},       {"浮", 1e-5, "0"},       {"浮", -1e-5, "-0"},
        {"浮", 7, "7"},           {"浮", 3.14159, "3.1416"}, {"浮", 100.0, "100"},
        {"整", 42, "42"},         {"真", true, "是"},      {"真", false, "否"},
        {"文", QStringLiteral("沙发  "), "沙发"},           {"文", QStringLiteral("  前"), "  前"},
        {"日", QStringLiteral("2011-3-5"), "2011-03-05"},
        {"日", QStringLiteral("2011-3-5 8:05:00"), "2011-03-05 08:05:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.field, c.stored), QString::fromUtf8(c.text)) << c.field << " " << c.text;
    // No Update follows: the text is taken from the value just set in the recordset. A null text
    // reads as empty, a null boolean as 否.
    rs.SetValue(QStringLiteral("文"), QVariant());
    rs.SetValue(QStringLiteral("真"), QVariant());
    EXPECT_EQ(theApp.GetFieldText(rs, QStringLiteral("文")), QString());
    EXPECT_EQ(theApp.GetFieldText(rs, QStringLiteral("真")), QStringLiteral("否"));
}

TEST_F(FieldTextTest, WritesValidatedText)
{
    // The cases run in order on one row and build on each other: the empty text for 整 first finds
    // null and later finds 5, and the empty text for 日 finds the date written just before. For 小
    // the range is that of 16 bits, so 40000 is refused and -32768 is accepted.
    struct Case {
        const char* field;
        const char* text;
        bool accepted;
        QVariant stored;   // expected value after a successful write (null = stays null)
        const char* message;
    } cases[] = {
        {"整", "", true, QVariant(), nullptr},              // a null field stays null
        {"整", "5", true, 5, nullptr},
        {"整", "", true, 0, nullptr},                       // holding 5, the empty text writes 0
        {"浮", " 12 ", true, 12.0, nullptr},
        {"浮", "12a", false, QVariant(), "浮:12a数据中有非法字符!"},
        {"浮", ".", false, QVariant(), "浮:.数据中有非法字符!"},
        {"小", "70000", false, QVariant(), "小:70000数据超过整型最大值，请将字段改为长整型!"},
        {"小", "40000", false, QVariant(), "小:40000数据超过整型最大值，请将字段改为长整型!"},
        {"小", "-32768", true, -32768, nullptr},
        {"日", "2011.3.5", true, QStringLiteral("2011-03-05 00:00:00"), nullptr},
        {"日", "", true, QStringLiteral("2011-03-05 00:00:00"), nullptr}, // the date stays
        {"日", ".2011-3-5", false, QVariant(), "日:.2011-3-5日期中有非法字符,正确的格式是2000-01-01 00:00:00!"},
        {"日", "2011-13-1", false, QVariant(), "日:2011-13-1日期中有非法字符,正确的格式是2000-01-01 00:00:00!"},
        {"日", "2011-2-30", false, QVariant(), "日:2011-2-30日期中有非法字符,正确的格式是2000-01-01 00:00:00!"},
        {"文", "任意", true, QStringLiteral("任意"), nullptr},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        const QString field = QString::fromUtf8(c.field);
        // Taken before the call, since a refused text must leave the recordset's value exactly as
        // it was.
        const QVariant before = rs.GetValue(field);
        const QString refusal = theApp.SetFieldValue(rs, field, QString::fromUtf8(c.text));
        EXPECT_EQ(refusal.isEmpty(), c.accepted) << c.field << " " << c.text;
        EXPECT_TRUE(m_messages.isEmpty()) << c.text; // the caller shows the refusal
        if (c.accepted) {
            rs.Update();
            // A null here means the field must still be null, which a comparison of texts could
            // not tell from an empty string.
            if (c.stored.isNull())
                EXPECT_TRUE(rs.GetValue(field).isNull()) << c.text;
            else
                EXPECT_EQ(rs.GetValue(field).toString(), c.stored.toString()) << c.text;
        } else {
            EXPECT_EQ(rs.GetValue(field), before) << c.text;
            EXPECT_EQ(refusal, QString::fromUtf8(c.message)) << c.text;
        }
    }
}

TEST_F(FieldTextTest, BadNumbersAreRefusedWithoutAMessageBox)
{
    // Not only malformed texts are refused: 1e300 would fit a double but has a letter in it, and
    // the last one is all digits but has twenty of them.
    for (const char* text : {"-", "NaN", "inf", "-inf", "1e309", "1e300", "1.2.3", "+5", "1-2", "abc", "-.",
                             "99999999999999999999"}) {
        const QVariant before = rs.GetValue(QStringLiteral("浮"));
        EXPECT_EQ(theApp.SetFieldValue(rs, QStringLiteral("浮"), QString::fromUtf8(text)),
                  QStringLiteral("浮:") + QString::fromUtf8(text) + QStringLiteral("数据中有非法字符!"))
            << text;
        EXPECT_EQ(rs.GetValue(QStringLiteral("浮")), before) << text;
    }
    EXPECT_TRUE(m_messages.isEmpty());
    QString refusal;
    // Asked directly, IsNumber gives its own reason for the lone minus sign; SetFieldValue
    // answered the same text above with its general message naming the field.
    EXPECT_FALSE(theApp.IsNumber(QStringLiteral("-"), &refusal));
    EXPECT_EQ(refusal, QStringLiteral("数字中只有一个'-'号"));
    EXPECT_TRUE(theApp.SetFieldValue(rs, QStringLiteral("浮"), QVariant()).isEmpty()); // a null value writes nothing
}

TEST(FieldServices, IsNumberAndIsDate)
{
    // The empty text counts as a number, in line with SetFieldValue writing 0 for it. Blanks
    // around the digits are allowed, a minus sign only in front, and full-width digits are
    // refused.
    struct N {
        const char* text;
        bool number;
    } numbers[] = {{"-12.5", true}, {"1-2", false}, {"1.2.3", false}, {"", true}, {".", false},
                   {"  7 ", true},  {"1e5", false}, {"１２", false}};
    for (const N& n : numbers)
        EXPECT_EQ(theApp.IsNumber(QString::fromUtf8(n.text)), n.number) << n.text;
    // IsDate judges the form, not the calendar: 2011-13-45 passes here, while SetFieldValue
    // refuses 2011-13-1. The year needs four digits and two separators must be present, which may
    // differ from each other; what follows a blank is not checked, as "abc" shows.
    struct D {
        const char* text;
        bool date;
    } dates[] = {{"2011-3-1", true},       {"2011/03/01 10:00:00", true}, {"2011-3-1x", false},
                 {"11-3-1", false},        {"2011-31", false},            {"2011-13-45", true},
                 {"2011/3-01", true},      {"2011-3-1 abc", true}};
    for (const D& d : dates)
        EXPECT_EQ(theApp.IsDate(QString::fromUtf8(d.text)), d.date) << d.text;
}

TEST(FieldServices, MidBytesNeverSplitsACharacter)
{
    // Positions count two bytes for a Chinese character: a and b are at 0 and 1, 沙 at 2 and 3, 发
    // at 4 and 5, c and d at 6 and 7. The end is exclusive, so 2 to 4 is 沙 alone.
    const QString t = QStringLiteral("ab沙发cd");
    EXPECT_EQ(theApp.MidBytes(t, 0, 2), QStringLiteral("ab"));
    EXPECT_EQ(theApp.MidBytes(t, 2, 4), QStringLiteral("沙"));
    // Position 3 is the middle of 沙, so the cut starts at 4; the end 5 falls inside 发, which is
    // still copied whole.
    EXPECT_EQ(theApp.MidBytes(t, 3, 5), QStringLiteral("发"));     // start moves to the next character
    EXPECT_EQ(theApp.MidBytes(t, 2, 5), QStringLiteral("沙发"));   // the last character is copied whole
    // An end beyond the text stops at its last byte.
    EXPECT_EQ(theApp.MidBytes(t, 6, 99), QStringLiteral("cd"));
    // Tries the ranges within the eight bytes, empty ones included. U+FFFD is what decoding puts
    // in place of a broken character, so finding it would mean a character was cut in half.
    for (int from = 0; from < 9; ++from)
        for (int to = from; to < 9; ++to)
            EXPECT_FALSE(theApp.MidBytes(t, from, to).contains(QChar(0xFFFD)));
}

TEST(FieldServices, DatesAndMonths)
{
    EXPECT_EQ(theApp.DaysInMonth(2012, 2), 29);
    EXPECT_EQ(theApp.DaysInMonth(2011, 2), 28);
    EXPECT_EQ(theApp.DaysInMonth(2011, 12), 31);
    EXPECT_EQ(theApp.DaysInMonth(2011, 4), 30);
    // The time of day is dropped and the result is midnight.
    EXPECT_EQ(theApp.ParseDate(QStringLiteral("2013-5-6 10:00")), QDateTime(QDate(2013, 5, 6), QTime(0, 0)));
    EXPECT_EQ(theApp.ParseDate(QStringLiteral("abc")).toSecsSinceEpoch(), 0);
}

TEST_F(FieldTextTest, PinyinCodes)
{
    // The table has to be in the home directory before it is loaded, and loaded before a code is
    // asked for.
    ASSERT_TRUE(TextFile::CopyFile(QStringLiteral(":/py_gb.txt"), m_home.File(QStringLiteral("py_gb.txt"))));
    theApp.LoadPinyinTable();
    // Latin letters become lower case and "!" is dropped, while "-", "_" and "." stay. A Chinese
    // character gives one letter, so 沙发A1 becomes sfa1. The last text has twelve characters but
    // its code stops at ten letters.
    struct Case {
        const char* text;
        const char* code;
    } cases[] = {
        {"AB-12_x.y!", "ab-12_x.y"},
        {"桌椅柜", "zyg"},
        {"沙发A1", "sfa1"},
        {"一二三四五六七八九十百千", "yesswlqbjs"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(theApp.GetPinyinCode(QString::fromUtf8(c.text)), QString::fromUtf8(c.code)) << c.text;
}

TEST_F(FieldTextTest, WarehouseLookups)
{
    // The current warehouse is the fallback of both lookups: the unknown code 009 gives its name
    // and the unknown name 无此仓 gives its code.
    theApp.m_strWarehouseCode = QStringLiteral("002");
    theApp.m_strWarehouseName = QStringLiteral("成品仓");
    g_nWarehouseCount = 2;
    g_strWarehouseCode[0] = QStringLiteral("001");
    g_strWarehouseName[0] = QStringLiteral("原料仓");
    g_strWarehouseCode[1] = QStringLiteral("002");
    g_strWarehouseName[1] = QStringLiteral("成品仓");
    // 000 is not in the list yet, so the built-in name 门店 answers.
    EXPECT_EQ(theApp.GetWarehouseName(QStringLiteral("000")), QStringLiteral("门店"));
    EXPECT_EQ(theApp.GetWarehouseName(QStringLiteral("001")), QStringLiteral("原料仓"));
    EXPECT_EQ(theApp.GetWarehouseName(QStringLiteral("009")), QStringLiteral("成品仓"));
    EXPECT_EQ(theApp.GetWarehouseCode(QStringLiteral("现进现出")), QStringLiteral("000"));
    EXPECT_EQ(theApp.GetWarehouseCode(QStringLiteral("原料仓")), QStringLiteral("001"));
    EXPECT_EQ(theApp.GetWarehouseCode(QStringLiteral("无此仓")), QStringLiteral("002"));
    // Once the list itself holds 000, its name must win over 门店, so the list has to be searched
    // before the built-in name is used.
    g_strWarehouseCode[0] = QStringLiteral("000");
    EXPECT_EQ(theApp.GetWarehouseName(QStringLiteral("000")), QStringLiteral("原料仓"));
}

TEST_F(FieldTextTest, FileExistsAndPictures)
{
    m_home.WriteBytes(QStringLiteral("a.bmp"), QByteArray("BMxxxx"));
    EXPECT_TRUE(theApp.FileExists(m_home.File(QStringLiteral("a.bmp"))));
    // A pattern counts as existing when a file matches it, and below a directory does too.
    EXPECT_TRUE(theApp.FileExists(m_home.File(QStringLiteral("*.bmp"))));
    EXPECT_TRUE(theApp.FileExists(m_home.Dir()));
    EXPECT_FALSE(theApp.FileExists(m_home.File(QStringLiteral("b.bmp"))));
    Db().Execute(QStringLiteral("ALTER TABLE 字段 ADD COLUMN 图片 BLOB"));
    // The fixture's recordset was opened before the column 图片 was added, so a new one is opened
    // that includes it.
    CRecordset pic;
    pic.Open(Db(), QStringLiteral("SELECT * FROM 字段"));
    EXPECT_FALSE(theApp.SavePictureFile(pic, m_home.File(QStringLiteral("b.bmp"))));
    // No Update is called here: SavePictureFile has to store the bytes itself, which the separate
    // query below confirms from the table.
    EXPECT_TRUE(theApp.SavePictureFile(pic, m_home.File(QStringLiteral("a.bmp"))));
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT 图片 FROM 字段")).toByteArray(), QByteArray("BMxxxx"));
}

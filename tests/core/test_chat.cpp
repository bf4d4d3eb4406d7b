// Chat between operators on a fixture database: who sees which row, the seven-day
// recycling, the incremental refresh, refused over-long texts, two connections.
#include "core/Chat.h"
#include "support/AppFixture.h"

namespace {

// The tests send messages through Chat::Send at a fixed time, read them back through
// Chat::LoadMessages and compare the texts in the order they come back. Rows that need a chosen
// time, or a sender such as 系统, are written straight into the table by Insert. SetUp has to
// upgrade the schema before either path is used, since the table 聊天记录 comes from that step. What a
// reader gets depends on the name asked for, the start time, the show-all flag and the last key
// already shown.
class ChatTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        theApp.UpgradeSchema(); // brings 聊天记录
        ASSERT_TRUE(Db().TableExists("聊天记录"));
    }
    // Goes past Chat::Send, so neither its length checks nor its recycling run, and the time is
    // stored as the text given. A test can therefore plant a row that is already too old.
    void Insert(const QString& time, const QString& from, const QString& to, const QString& text)
    {
        Db().Execute("INSERT INTO 聊天记录 (时间, 发方, 收方, 方式, 内容) VALUES (?, ?, ?, '公开', ?)",
                     {time, from, to, text});
    }
    int Count() { return Db().QueryValue("SELECT COUNT(*) FROM 聊天记录").toInt(); }
    static QStringList Contents(const QVector<Chat::Row>& rows)
    {
        QStringList out;
        for (const Chat::Row& r : rows)
            out << r.content;
        return out;
    }
    // Expected values are derived from this moment: it shows as 09:30:15, and seven days before
    // its date is 2024-05-13, the limit day of the recycling test.
    const QDateTime m_now = QDateTime(QDate(2024, 5, 20), QTime(9, 30, 15));
};

TEST_F(ChatTest, VisibilityPrivatePublicAndOwn)
{
    const QString start = "2024-05-20 00:00:00";
    ASSERT_EQ(Chat::Send(Db(), "李四", "张三", "private to 张三", true, m_now), Chat::SendResult::Sent);
    ASSERT_EQ(Chat::Send(Db(), "李四", "王五", "public to 王五", false, m_now.addSecs(1)), Chat::SendResult::Sent);
    // Sent with the private flag set, yet 张三 and 王五 both find it below: the receiver 大家 decides,
    // not the flag.
    ASSERT_EQ(Chat::Send(Db(), "李四", "大家", "to everybody", true, m_now.addSecs(2)), Chat::SendResult::Sent);
    ASSERT_EQ(Chat::Send(Db(), "张三", "王五", "mine", false, m_now.addSecs(3)), Chat::SendResult::Sent);
    // One second after the last sent row (09:30:15 plus 3 seconds is 09:30:18), so it is expected
    // last. It is addressed to 赵六, but the three readers below all get it because it comes from
    // 系统.
    Insert("2024-05-20 09:30:19", "系统", "赵六", "from the system");

    // "public to 王五" is absent because 张三 is neither its sender nor its receiver; "mine" is there
    // because he sent it.
    EXPECT_EQ(Contents(Chat::LoadMessages(Db(), "张三", start, false)),
              (QStringList{"private to 张三", "to everybody", "mine", "from the system"}));
    EXPECT_EQ(Contents(Chat::LoadMessages(Db(), "王五", start, false)),
              (QStringList{"public to 王五", "to everybody", "mine", "from the system"}))
        << "私聊 or 公开 does not change who sees a row";
    EXPECT_EQ(Contents(Chat::LoadMessages(Db(), "李四", start, false)),
              (QStringList{"private to 张三", "public to 王五", "to everybody", "from the system"}))
        << "the sender sees his own";

    const QVector<Chat::Row> rows = Chat::LoadMessages(Db(), "张三", start, false);
    EXPECT_EQ(rows[0].sender, "李四");
    EXPECT_EQ(rows[0].receiver, "张三");
    EXPECT_EQ(rows[0].timeOfDay, "09:30:15");
    // The way of sending is read from the table itself: the flag true must be stored as 私聊,
    // although it has no effect on the lists above.
    CRecordset rs;
    rs.Open(Db(), "SELECT * FROM 聊天记录 WHERE 内容=?", {"private to 张三"});
    EXPECT_EQ(rs.GetValue("方式").toString(), "私聊");
}

TEST_F(ChatTest, OlderMessagesOnlyWithShowAll)
{
    Insert("2024-05-19 18:00:00", "李四", "大家", "yesterday");
    Insert("2024-05-20 08:00:00", "李四", "大家", "today");
    EXPECT_EQ(Contents(Chat::LoadMessages(Db(), "张三", "2024-05-20 00:00:00", false)), QStringList{"today"});
    EXPECT_EQ(Contents(Chat::LoadMessages(Db(), "张三", "2024-05-20 00:00:00", true)),
              (QStringList{"yesterday", "today"}));
    // The start is compared with the time as well as the day: noon on the 19th lies before 18:00,
    // so the row of that evening is included without the show-all flag.
    EXPECT_EQ(Contents(Chat::LoadMessages(Db(), "张三", "2024-05-19 12:00:00", false)),
              (QStringList{"yesterday", "today"}))
        << "an earlier previous login starts earlier";
}

TEST_F(ChatTest, RefreshReadsOnlyRowsAfterTheLastShown)
{
    const QString start = "2024-05-20 00:00:00";
    Chat::Send(Db(), "李四", "大家", "first", false, m_now);
    const QVector<Chat::Row> shown = Chat::LoadMessages(Db(), "张三", start, false);
    ASSERT_EQ(shown.size(), 1);
    // The key of the last row shown is an exclusive bound; with nothing sent since, the refresh
    // must come back empty and not repeat "first".
    EXPECT_TRUE(Chat::LoadMessages(Db(), "张三", start, false, shown.last().key).isEmpty());
    Chat::Send(Db(), "李四", "大家", "second", false, m_now.addSecs(5));
    EXPECT_EQ(Contents(Chat::LoadMessages(Db(), "张三", start, false, shown.last().key)), QStringList{"second"});
}

TEST_F(ChatTest, RowsOlderThanSevenDaysAreRecycled)
{
    Insert("2024-05-12 23:59:59", "李四", "大家", "old");   // before 2024-05-13: recyclable
    Insert("2024-05-13 00:00:00", "李四", "大家", "recent"); // the limit day itself stays
    ASSERT_EQ(Count(), 2);
    // Read before the next Send, because afterwards the row "old" can no longer be found by its
    // text.
    const qint64 oldKey = Db().QueryValue("SELECT 序号 FROM 聊天记录 WHERE 内容='old'").toLongLong();

    Chat::Send(Db(), "张三", "大家", "replaces old", false, m_now);
    EXPECT_EQ(Count(), 2) << "the old row made room";
    EXPECT_EQ(Db().QueryValue("SELECT COUNT(*) FROM 聊天记录 WHERE 内容='old'").toInt(), 0);
    EXPECT_GT(Db().QueryValue("SELECT 序号 FROM 聊天记录 WHERE 内容='replaces old'").toLongLong(), oldKey)
        << "a later key, so that refreshes see it";

    // The table now holds "recent" and "replaces old", both not before 2024-05-13, so this message
    // has no row to replace and the count goes from 2 to 3.
    Chat::Send(Db(), "张三", "大家", "grows", false, m_now);
    EXPECT_EQ(Count(), 3) << "no old row left: the table grows";
}

TEST_F(ChatTest, EmptyAndOverLongMessagesWriteNothing)
{
    QString msg;
    EXPECT_EQ(Chat::Send(Db(), "张三", "大家", "", false, m_now, &msg), Chat::SendResult::Empty);
    // The limit counts characters, not bytes: 50 of these would already be 150 bytes in UTF-8.
    EXPECT_EQ(Chat::Send(Db(), "张三", "大家", QString(50, QChar(0x4E00)), false, m_now, &msg),
              Chat::SendResult::Sent)
        << "50 characters fit";
    EXPECT_EQ(Chat::Send(Db(), "张三", "大家", QString(51, QChar(0x4E00)), false, m_now, &msg),
              Chat::SendResult::Refused);
    EXPECT_TRUE(msg.contains("50")) << msg.toStdString();
    // Cleared so that the next check proves the following call filled it, not an earlier refusal.
    msg.clear();
    // The receiver's name has eleven characters and is refused; the same name is tried as sender
    // below.
    EXPECT_EQ(Chat::Send(Db(), "张三", "一二三四五六七八九十一", "hi", false, m_now, &msg), Chat::SendResult::Refused);
    EXPECT_FALSE(msg.isEmpty());
    msg.clear();
    EXPECT_EQ(Chat::Send(Db(), "一二三四五六七八九十一", "大家", "hi", false, m_now, &msg), Chat::SendResult::Refused);
    EXPECT_FALSE(msg.isEmpty());
    // Of the five calls only the one with 50 characters left a row.
    EXPECT_EQ(Count(), 1);
}

TEST_F(ChatTest, QuotesAndNamesAreStoredAsTyped)
{
    // Pasted into the SQL text, these quotes would end the literal early; the message must come
    // back unchanged, and the quote in the name must also work when loading.
    const QString text = "it's 'quoted' -- \"x\"; DROP TABLE 聊天记录";
    ASSERT_EQ(Chat::Send(Db(), "o'brien", "大家", text, false, m_now), Chat::SendResult::Sent);
    const QVector<Chat::Row> rows = Chat::LoadMessages(Db(), "o'brien", "2024-05-20 00:00:00", false);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].content, text);
    EXPECT_EQ(rows[0].sender, "o'brien");
}

TEST_F(ChatTest, ReceiversAreEverybodyThenTheOperators)
{
    // 王五 is stored with two trailing blanks and expected without them. He is inserted first and
    // listed first, after 大家, and being marked 离线 does not leave him out.
    Db().Execute("INSERT INTO 用户密码 (用户名, 密码, 权限, 备注) VALUES ('王五  ', '', '1', '离线')");
    Db().Execute("INSERT INTO 用户密码 (用户名, 密码, 权限, 备注) VALUES ('张三', '', '1', '在线')");
    EXPECT_EQ(Chat::Receivers(Db()), (QStringList{"大家", "王五", "张三"}));
}

TEST_F(ChatTest, TwoConnectionsSeeEachOthersMessages)
{
    // A second connection to the same database file. It can see "from A" only if Send has
    // committed the row by the time it returns.
    CDbConnection other;
    other.Open(theApp.DatabasePath());
    const QString start = "2024-05-20 00:00:00";
    ASSERT_EQ(Chat::Send(Db(), "张三", "李四", "from A", true, m_now), Chat::SendResult::Sent);
    ASSERT_EQ(Chat::Send(other, "李四", "张三", "from B", true, m_now.addSecs(1)), Chat::SendResult::Sent);
    EXPECT_EQ(Contents(Chat::LoadMessages(other, "李四", start, false)), (QStringList{"from A", "from B"}));
    EXPECT_EQ(Contents(Chat::LoadMessages(Db(), "张三", start, false)), (QStringList{"from A", "from B"}));
    other.Close();
}

TEST(ChatTimeOfDay, TakesTheTextAfterTheFirstBlank)
{
    EXPECT_EQ(Chat::TimeOfDay("2024-05-20 09:30:15"), "09:30:15");
    EXPECT_EQ(Chat::TimeOfDay("2024-05-20"), "2024-05-20") << "a midnight time shows the whole text";
    // A blank in the first position does not count as the separator, so the text comes back whole,
    // blank included.
    EXPECT_EQ(Chat::TimeOfDay(" 09:30"), " 09:30");
}

} // namespace

// Home view rules on a fixture database: chat lines, online operators, process boxes.
#include "core/HomeViewRules.h"
#include "support/AppFixture.h"

using namespace HomeViewRules;

namespace {

// Checks the home view's rules against a fixture database and, for the layout geometry, on plain
// values without one. The helpers insert chat lines, operators and process boxes directly by SQL,
// and the rule under test then reads them back. The layout tests share one grid, with its origin
// at pixel (100, 150) and cells of 60 by 30 pixels. The last test joins both halves: a drag is
// turned into cells, compared with the box the layout has loaded, and written only where it
// differs.
class HomeViewRulesTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        theApp.UpgradeSchema(); // brings 聊天记录
        ASSERT_TRUE(Db().TableExists("聊天记录"));
        // Created only when absent, so the tests run whether or not the base fixture already
        // brings these tables.
        if (!Db().TableExists("用户密码"))
            Db().Execute("CREATE TABLE 用户密码 (用户名 VARCHAR(255), 密码 VARCHAR(255), 权限 VARCHAR(255), "
                         "备注 VARCHAR(255), 登录日期 DATETIME)");
        if (!Db().TableExists("工序"))
            Db().Execute("CREATE TABLE 工序 (工序编码 INTEGER PRIMARY KEY AUTOINCREMENT, 名称 VARCHAR(255), "
                         "x INTEGER, y INTEGER, w INTEGER, h INTEGER)");
    }
    void Chat(const QString& time, const QString& from, const QString& to, const QString& text)
    {
        Db().Execute("INSERT INTO 聊天记录 (时间, 发方, 收方, 内容) VALUES (?, ?, ?, ?)", {time, from, to, text});
    }
    void Operator(const QString& name, const QVariant& remark)
    {
        Db().Execute("INSERT INTO 用户密码 (用户名, 备注) VALUES (?, ?)", {name, remark});
    }
    // Position and size are variants so that a test can store NULL, as a process without a size
    // has.
    void Process(const QString& name, const QVariant& x, const QVariant& y, const QVariant& w, const QVariant& h)
    {
        Db().Execute("INSERT INTO 工序 (名称, x, y, w, h) VALUES (?, ?, ?, ?, ?)", {name, x, y, w, h});
    }
    // Reads the stored row itself, not the layout's loaded boxes, so a test can tell what was
    // written from what is only held in memory.
    QVariantList Row(const QString& name)
    {
        CRecordset rs;
        rs.Open(Db(), "SELECT x, y, w, h FROM 工序 WHERE 名称=?", {name});
        return {rs.GetValue(0), rs.GetValue(1), rs.GetValue(2), rs.GetValue(3)};
    }
};

TEST_F(HomeViewRulesTest, ChatShowsWhatTheOperatorMaySee)
{
    const QString start = "2024-05-06 00:00:00";
    Chat("2024-05-05 23:59:59", "系统", "大家", "yesterday");
    Chat("2024-05-06 08:00:00", "李四", "张三", "to me");
    Chat("2024-05-06 08:01:00", "李四", "大家", "to all");
    Chat("2024-05-06 08:02:00", "系统", "王五", "from the system");
    Chat("2024-05-06 08:03:00", "张三", "王五", "mine");
    Chat("2024-05-06 08:04:00", "李四", "王五", "not for me");
    // a name that would break quoted SQL is only a parameter
    Chat("2024-05-06 08:05:00", "李四", "o'brien", "quoted");

    // Four of the lines since the start pass for this operator: the one they sent, the one from 系统
    // although it is addressed to someone else, the one to 大家, and the one addressed to them. Each
    // text comes back indented by two spaces.
    const QVector<ChatLine> lines = SelectChatLines(Db(), "张三", start);
    QStringList texts;
    for (const ChatLine& l : lines)
        texts << l.text;
    EXPECT_EQ(texts, (QStringList{"  mine", "  from the system", "  to all", "  to me"})) << "newest first";
    EXPECT_EQ(lines[0].heading, "张三->王五[2024-05-06 08:03:00]:");

    // The three are the system's line, the one to everybody and the one addressed to this name.
    EXPECT_EQ(SelectChatLines(Db(), "o'brien", start).size(), 3);
}

TEST_F(HomeViewRulesTest, OnlyTheSixNewestMessagesSinceTheStart)
{
    // The minutes run from 09:00 to 09:08, so m8 is the newest, and six lines back from it end at
    // m3.
    for (int i = 0; i < 9; ++i)
        Chat(QStringLiteral("2024-05-06 09:0%1:00").arg(i), "李四", "大家", QStringLiteral("m%1").arg(i));
    const QVector<ChatLine> lines = SelectChatLines(Db(), "张三", "2024-05-06 00:00:00");
    ASSERT_EQ(lines.size(), kMaxChatLines);
    EXPECT_EQ(lines.first().text, "  m8");
    EXPECT_EQ(lines.last().text, "  m3");
}

TEST(HomeViewChatStart, TodayOrTheEarlierPreviousLogin)
{
    const QDate today(2024, 5, 6);
    struct Case {
        QString lastLogin;
        QString expected;
    };
    // The earlier of today's midnight and the previous login wins. A date without leading zeros is
    // accepted and comes back padded, with midnight as its time; text that is no date counts as no
    // login.
    const Case cases[] = {
        {"2024-05-01 10:20:30", "2024-05-01 10:20:30"},
        {"2024-5-1", "2024-05-01 00:00:00"},
        {"2024-05-06 10:00:00", "2024-05-06 00:00:00"}, // later today: today's start
        {"", "2024-05-06 00:00:00"},                    // first login: today
        {"not a date", "2024-05-06 00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatStartTime(today, c.lastLogin), c.expected) << c.lastLogin.toStdString();
}

TEST_F(HomeViewRulesTest, OnlineOperatorsAtStartAndAfterRefresh)
{
    Operator("甲", "在线");
    Operator("乙", "离线");
    Operator("丙", "编辑类别");
    Operator("丁", QVariant());
    // At the start only the remark 在线 counts as online. After a refresh everyone but 离线 does,
    // including an operator whose remark is NULL. Each name is followed by a space, the last one
    // too.
    EXPECT_EQ(OnlineOperatorsText(Db(), true), "甲 ");
    EXPECT_EQ(OnlineOperatorsText(Db(), false), "甲 丙 丁 ");
}

TEST(HomeViewLayout, MoveTakesTheCellUnderThePointer)
{
    const ProcessBox box{"裁剪", 2, 3, 2, 1};
    struct Case {
        QPoint pointer;
        int x, y;
    };
    // The cell is the distance from the grid's origin divided by the cell size, rounded down:
    // (161, 181) lies 61 and 31 pixels in, which gives cell (1, 1). Points left of or above the
    // grid are held at 0, but the right side has no limit: x = 1000 gives column 15.
    const Case cases[] = {
        {{100, 150}, 0, 0}, {{161, 181}, 1, 1}, {{699, 449}, 9, 9}, {{50, 100}, 0, 0}, {{-200, -300}, 0, 0},
        {{1000, 200}, 15, 1},
    };
    for (const Case& c : cases) {
        const ProcessBox b = ApplyDrag(box, ModeMove, c.pointer);
        EXPECT_EQ(QPoint(b.x, b.y), QPoint(c.x, c.y)) << c.pointer.x() << "," << c.pointer.y();
        EXPECT_EQ(QSize(b.w, b.h), QSize(2, 1));
    }
}

TEST(HomeViewLayout, WidenAndHeightenTakeTheSmallestCountHoldingThePointer)
{
    // box at cell (1, 1): pixels x 160.., y 180..; 2 × 2 cells
    const ProcessBox box{"缝纫", 1, 1, 2, 2};
    struct Case {
        int mode;
        QPoint pointer;
        int w, h;
    };
    // The count is the whole cells between the box's edge and the pointer, plus one: 219 - 160 =
    // 59 gives 1, 220 gives 2, and 400 gives 240 / 60 + 1 = 5. The pointer must also stay within
    // the box's extent on the other axis, here y 180 to 239 or x 160 to 279; outside it the size
    // is kept.
    const Case cases[] = {
        {ModeWiden, {160, 190}, 1, 2},
        {ModeWiden, {219, 190}, 1, 2},
        {ModeWiden, {220, 190}, 2, 2},
        {ModeWiden, {400, 239}, 5, 2},
        {ModeWiden, {150, 190}, 2, 2}, // left of the box: the last width stays
        {ModeWiden, {300, 240}, 2, 2}, // below its rows
        {ModeWiden, {300, 170}, 2, 2}, // above its rows
        {ModeHeighten, {170, 180}, 2, 1},
        {ModeHeighten, {170, 300}, 2, 5},
        {ModeHeighten, {170, 100}, 2, 2}, // above the box: the last height stays
        {ModeHeighten, {290, 300}, 2, 2}, // beside its columns
    };
    for (const Case& c : cases) {
        const ProcessBox b = ApplyDrag(box, c.mode, c.pointer);
        EXPECT_EQ(QSize(b.w, b.h), QSize(c.w, c.h)) << c.mode << " " << c.pointer.x() << "," << c.pointer.y();
        EXPECT_EQ(QPoint(b.x, b.y), QPoint(1, 1));
    }
    // The pointer lies outside the box, so no new width is taken from it, yet both sizes are still
    // raised to 1, the height included.
    const ProcessBox flat{"扪工", 0, 0, 0, -3};
    EXPECT_EQ(ApplyDrag(flat, ModeWiden, {10, 10}), (ProcessBox{"扪工", 0, 0, 1, 1})) << "never below 1";
}

TEST(HomeViewLayout, ButtonDownPicksEdgeStripsOrInsideLaterBoxesWin)
{
    const QVector<ProcessBox> boxes{{"A", 0, 0, 2, 1}, {"B", 1, 0, 2, 2}};
    // A: (100,150)-(220,180); B: (160,150)-(280,210)
    struct Case {
        QPoint point;
        int mode;
        int selected;
    };
    // An edge strip reaches a few pixels to both sides of the edge. Index 0 is also the answer
    // when nothing is hit, so the selection alone doesn't tell a miss from a hit on the first box.
    const Case cases[] = {
        {{110, 160}, ModeMove, 0},
        {{216, 160}, ModeMove, 1},      // A's right strip, but B (later) holds the point inside
        {{130, 178}, ModeHeighten, 0},  // A's bottom strip
        {{276, 200}, ModeWiden, 1},     // B's right strip
        {{284, 160}, ModeWiden, 1},     // 4 pixels right of B's edge
        {{200, 212}, ModeHeighten, 1},  // 2 pixels below B's bottom
        {{600, 400}, ModeShown, 0},     // nothing hit: the mode stays, selection 0
    };
    for (const Case& c : cases) {
        const LayoutHit hit = HitBoxes(boxes, c.point, ModeShown);
        EXPECT_EQ(hit.mode, c.mode) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(hit.selected, c.selected) << c.point.x() << "," << c.point.y();
    }
}

TEST(HomeViewLayout, BoxRectangleOnTheGrid)
{
    // Left is 100 + 2 × 60 = 220 and top is 150 + 3 × 30 = 240. The whole grid is 10 by 10 cells.
    EXPECT_EQ(BoxRect({"A", 2, 3, 2, 1}), QRect(220, 240, 120, 30));
    EXPECT_EQ(GridRect(), QRect(100, 150, 600, 300));
}

TEST_F(HomeViewRulesTest, LayoutWritesRowsOnlyWhenABoxChanged)
{
    Process("裁剪", 1, 1, 2, 1);
    Process("缝纫", 4, 2, 0, QVariant()); // no size yet
    CProcessLayout layout;
    layout.Open(Db());
    ASSERT_EQ(layout.Boxes().size(), 2);
    // The NULL height is loaded as 0.
    EXPECT_EQ(layout.Boxes()[1], (ProcessBox{"缝纫", 4, 2, 0, 0}));

    // The result counts the boxes that had to be changed: only 缝纫 has sizes below 1.
    EXPECT_EQ(layout.NormaliseAll(), 1);
    EXPECT_EQ(Row("缝纫"), (QVariantList{4, 2, 1, 1}));
    EXPECT_EQ(layout.NormaliseAll(), 0) << "nothing left to store";

    // moving within the same cell writes nothing: a value changed behind the layout's back stays
    Db().Execute("UPDATE 工序 SET w=7 WHERE 名称='裁剪'");
    // The pointer is 70 and 35 pixels into the grid, which is still cell (1, 1).
    EXPECT_FALSE(layout.Drag(0, ModeMove, {170, 185}));
    EXPECT_EQ(Row("裁剪"), (QVariantList{1, 1, 7, 1}));
    // a move writes the position only: the width stored meanwhile stays (updates write
    // the fields that change, and only while they still hold what was read)
    EXPECT_TRUE(layout.Drag(0, ModeMove, {400, 300}));
    EXPECT_EQ(Row("裁剪"), (QVariantList{5, 5, 7, 1}));
    // The pointer is 160 pixels right of the box's left edge at 400, so the width would go from
    // the loaded 2 to 3. The row holds 7 by now, so the update is refused.
    EXPECT_THROW(layout.Drag(0, ModeWiden, {560, 310}), CDbException) << "the width was changed by someone else";
    layout.Open(Db()); // refreshed, as the message asks
    EXPECT_TRUE(layout.Drag(0, ModeWiden, {560, 310}));
    EXPECT_EQ(Row("裁剪"), (QVariantList{5, 5, 3, 1}));
    EXPECT_FALSE(layout.Drag(0, ModeHeighten, {200, 100})) << "a pointer above the box keeps the height";
    // The box's top is at 300, so 70 / 30 + 1 gives a height of 3.
    EXPECT_TRUE(layout.Drag(0, ModeHeighten, {410, 370}));
    EXPECT_EQ(Row("裁剪"), (QVariantList{5, 5, 3, 3}));
    // With two boxes loaded, index 7 names none; the drag reports no change instead of failing.
    EXPECT_FALSE(layout.Drag(7, ModeMove, {400, 300}));
}

} // namespace

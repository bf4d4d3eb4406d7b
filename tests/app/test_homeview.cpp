// The home view on a fixture database: folder buttons, clicks to the dispatcher, online
// operators, and the administrator's process layout.
#include "app/ColorButton.h"
#include "app/HanFont.h"
#include "app/OutbarCtrl.h"
#include "app/VendaronView.h"
#include "core/FontFile.h"
#include "core/LongJob.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QMouseEvent>
#include <QMutexLocker>

#include <atomic>
#include <future>
#include <thread>

namespace {

class HomeViewTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!Db().TableExists("用户密码"))
            Db().Execute("CREATE TABLE 用户密码 (用户名 VARCHAR(255), 密码 VARCHAR(255), 权限 VARCHAR(255), "
                         "备注 VARCHAR(255), 登录日期 DATETIME)");
        if (!Db().TableExists("工序"))
            Db().Execute("CREATE TABLE 工序 (工序编码 INTEGER PRIMARY KEY AUTOINCREMENT, 名称 VARCHAR(255), "
                         "x INTEGER, y INTEGER, w INTEGER, h INTEGER)");
        theApp.UpgradeSchema();
        for (QString& s : theApp.m_strOutbarItem)
            s.clear();
        theApp.m_strUser = "张三";
    }
    void TearDown() override
    {
        for (QString& s : theApp.m_strOutbarItem)
            s.clear();
        AppFixture::TearDown();
    }
    void Mouse(QWidget& w, QEvent::Type type, const QPoint& at, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    }
    void Drag(QWidget& w, const QPoint& from, const QPoint& to)
    {
        Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    QVariantList Row(const QString& name)
    {
        CRecordset rs;
        rs.Open(Db(), "SELECT x, y, w, h FROM 工序 WHERE 名称=?", {name});
        return {rs.GetValue(0), rs.GetValue(1), rs.GetValue(2), rs.GetValue(3)};
    }
};

TEST_F(HomeViewTest, ButtonsTakeTheOpenFolderCaptionsAndOpenTheirScreen)
{
    for (int i = 0; i < 7; ++i)
        theApp.m_strOutbarItem[40 + i] = QStringLiteral("钮%1").arg(i);
    CVendaronView view;
    view.resize(1000, 700);
    QStringList opened;
    view.m_pfnOpenScreen = [&](const QString& caption) { opened << caption; };
    for (int i = 0; i < CVendaronView::kButtonCount; ++i)
        EXPECT_TRUE(view.Button(i)->isHidden()) << "hidden until a folder is opened";

    view.ShowFolderButtons(2);
    for (int i = 0; i < CVendaronView::kButtonCount; ++i)
        EXPECT_EQ(view.Button(i)->isHidden(), i >= 7) << i;
    EXPECT_EQ(view.Button(6)->text(), "钮6");

    view.Button(3)->click();
    EXPECT_EQ(opened, QStringList{"钮3"});

    view.ShowFolderButtons(12);
    for (int i = 0; i < CVendaronView::kButtonCount; ++i)
        EXPECT_TRUE(view.Button(i)->isHidden());
}

TEST_F(HomeViewTest, FolderChangeEndsTheProcessLayout)
{
    CVendaronView view;
    view.ShowProcessLayout();
    EXPECT_EQ(view.LayoutMode(), HomeViewRules::ModeShown);
    view.ShowFolderButtons(0);
    EXPECT_EQ(view.LayoutMode(), HomeViewRules::ModeNone);
}

TEST_F(HomeViewTest, InitialUpdateSetsTitleAndOnlineOperators)
{
    Db().Execute("INSERT INTO 用户密码 (用户名, 备注) VALUES ('甲', '在线'), ('乙', '编辑类别'), ('丙', '离线')");
    CVendaronView view;
    QMap<int, QString> panes;
    QObject::connect(&view, &CVendaronView::StatusPaneText, [&](int pane, const QString& t) { panes[pane] = t; });
    view.OnInitialUpdate();
    EXPECT_EQ(theApp.m_strCompany, "XX公司生产管理系统") << "no Info.txt";
    EXPECT_EQ(panes.value(0), "甲 ");
    EXPECT_EQ(panes.value(1), "在线用户");
    view.Refresh();
    EXPECT_EQ(panes.value(0), "甲 乙 ");
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
    // the refresh stops while the database is replaced and starts again afterwards
    EXPECT_TRUE(view.IsRefreshing());
    view.StopRefresh();
    EXPECT_FALSE(view.IsRefreshing());
    view.StartRefresh();
    EXPECT_TRUE(view.IsRefreshing());
}

TEST_F(HomeViewTest, OnlyTheAdministratorLaysOutProcessBoxes)
{
    Db().Execute("INSERT INTO 工序 (名称, x, y, w, h) VALUES ('裁剪', 0, 0, 1, 1)");
    CVendaronView view;
    view.resize(1000, 700);
    view.ShowProcessLayout();

    g_nRights = 5;
    Drag(view, {110, 160}, {400, 300});
    EXPECT_EQ(Row("裁剪"), (QVariantList{0, 0, 1, 1})) << "another operator moves nothing";

    g_nRights = RIGHTS_ADMIN;
    Drag(view, {110, 160}, {400, 300});
    EXPECT_EQ(Row("裁剪"), (QVariantList{5, 5, 1, 1}));
    EXPECT_EQ(view.LayoutMode(), HomeViewRules::ModeShown);
    // the right edge of the box at (400, 300)–(460, 330): widen to the pointer
    Drag(view, {458, 310}, {570, 320});
    EXPECT_EQ(Row("裁剪"), (QVariantList{5, 5, 3, 1}));
    // widening with the pointer left of the box keeps the width
    Drag(view, {578, 310}, {300, 320});
    EXPECT_EQ(Row("裁剪"), (QVariantList{5, 5, 3, 1}));
    // the bottom edge: heighten
    Drag(view, {420, 328}, {420, 385});
    EXPECT_EQ(Row("裁剪"), (QVariantList{5, 5, 3, 3}));
}


TEST_F(HomeViewTest, DatabaseErrorWhilePaintingIsShownOnceAfterThePaint)
{
    Db().Execute("DROP TABLE 聊天记录");
    CVendaronView view;
    view.resize(600, 400);
    view.grab();
    EXPECT_TRUE(m_messages.isEmpty()) << "no message box from inside the paint";
    QCoreApplication::processEvents();
    ASSERT_EQ(m_messages.size(), 1);
    view.grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_messages.size(), 1) << "the same error is not shown again";
}


// A job beside the window (a clearing, a receipt) holds the connection for its whole unit
// of work; the home view painted meanwhile draws what it read last instead of waiting.
TEST_F(HomeViewTest, APaintWhileAJobHoldsTheConnectionDoesNotWaitForIt)
{
    CVendaronView view;
    view.resize(600, 400);
    view.grab();
    std::atomic<bool> painted{false}, released{false};
    std::promise<void> held;
    std::thread job([&] {
        QMutexLocker lock(&Db().Mutex());
        held.set_value();
        for (int i = 0; i < 200 && !painted; ++i) // at most 20 s
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        released = true;
    });
    held.get_future().wait();
    {
        CLongJobMark running;
        view.grab();
        EXPECT_FALSE(released) << "the paint waited for the job to let the connection go";
        painted = true;
    }
    job.join();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
}

TEST_F(HomeViewTest, ButtonsAreSizedToTheirCaptionsAndReadable)
{
    theApp.m_strOutbarItem[40] = QStringLiteral("员工");
    theApp.m_strOutbarItem[41] = QStringLiteral("销售结单/退货");
    {
        CVendaronView view;
        view.resize(1000, 700);
        view.ShowFolderButtons(2);
        const QFontInfo caption(view.Button(0)->font());
        EXPECT_GE(caption.pixelSize(), QFontInfo(QApplication::font()).pixelSize()) << "the default caption is readable";
    }
    // a large chosen font: every caption fits beside nothing else, under its icon
    FontFileData big = FontFile::ButtonDefaults();
    big.font.lfHeight = 40;
    ASSERT_TRUE(FontFile::Write(theApp.m_strAppDir + FontFile::ButtonFileName(), big));
    CVendaronView view;
    view.resize(1600, 900);
    view.ShowFolderButtons(2);
    for (int i = 0; i < 2; ++i) {
        CColorButton* b = view.Button(i);
        const QFontMetrics fm(b->font());
        EXPECT_GE(b->width(), fm.horizontalAdvance(b->text())) << i;
        EXPECT_GE(b->height(), 10 + 32 + fm.height()) << i;
    }
    EXPECT_FALSE(view.Button(0)->geometry().intersects(view.Button(1)->geometry()));
}

} // namespace

// The captions of the outlook bar and of the home buttons are drawn in the mainland forms of
// their characters: the face that draws 数据恢复 is a simplified-Chinese one (a Japanese face,
// which the desktop's font otherwise falls back to, draws 复 as if cut off at the right).
TEST_F(HomeViewTest, CaptionsDrawTheirCharactersInTheirMainlandForms)
{
    if (SimplifiedHanFaces().isEmpty())
        GTEST_SKIP() << "no simplified-Chinese face on this computer (fonts-noto-cjk)";
    auto faceOf = [](const QFont& font) {
        QTextLayout layout(QStringLiteral("数据恢复"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        return runs.size() == 1 ? runs.first().rawFont().familyName() : QStringLiteral("%1 runs").arg(runs.size());
    };
    theApp.m_strOutbarItem[40] = QStringLiteral("数据恢复");
    CVendaronView view;
    view.ShowFolderButtons(2);
    CGfxOutBarCtrl bar;
    for (const QFont& font : {view.Button(0)->font(), bar.font()})
        EXPECT_TRUE(SimplifiedHanFaces().contains(faceOf(font))) << faceOf(font).toStdString() << " " << font.families().join(u',').toStdString();
    // a named face this computer lacks and the desktop's face alike
    for (const char* family : {"隶书", "DejaVu Sans"})
        EXPECT_TRUE(SimplifiedHanFaces().contains(faceOf(WithSimplifiedHan(QFont(QString::fromUtf8(family))))))
            << family;
}

// The printed forms on the recording surface: the frame's title rule, parameters, scale and
// cuts; the manufacturing sheet of both screens, the parts sheet, the certificate, the
// cutting list and the flow cards at their positions.
#include "common/FormFrame.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "production/CuttingListPrint.h"
#include "production/FlowCards.h"
#include "production/ManufacturingSheet.h"
#include "production/PartsForms.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include <QImage>

namespace {

using Item = CRecordingSurface::Item;

// Each test fills a form's data, lets the drawing function write to a recording surface and then
// looks up the recorded texts and lines by content and position. No printer is involved, so an
// expected coordinate is exactly what the drawing code asked for.
class FormLayoutTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        for (int i = 0; i < 8; ++i)
            m_names[size_t(i)] = U("工序") + QString::number(i);
        // The logo is a global picture; an empty one keeps an image set elsewhere out of the
        // recorded items.
        g_picPrintLogo = QImage();
    }
    void TearDown() override
    {
        // The hook is static to the dialog class and would outlive the test, so it is cleared
        // before the fixture goes down.
        CPrintParamDlg::SetModalHook({});
        AppFixture::TearDown();
    }
    void WriteInfo(const QString& line) { TextFile::WriteText(theApp.m_strDataDir + U("Info.txt"), line + U("\r\n")); }
    // A surface at 180 dpi with head 50 and body 30.
    static CRecordingSurface Surface(int dpi = 180)
    {
        // 180 dpi gives a scale of 1.0 (see ScaleAndCuts), so tests that keep this default can
        // state unscaled positions. The font heights are fixed too, because several expected
        // positions are derived from them.
        CRecordingSurface s(dpi);
        s.SetFontHeights(50, 30);
        return s;
    }
    // The count nth is zero-based and drops only on a full match, because it stands last in the &&
    // chain. With nth = 1 the first match lowers it to 0 and the second one returns its y. A
    // missing text gives -1, which no expected position equals.
    static int Y(const CRecordingSurface& s, const QString& text, int nth = 0)
    {
        for (const Item& i : s.Items())
            if (i.kind == CRecordingSurface::KText && i.text == text && nth-- == 0)
                return i.y;
        return -1;
    }
    static int X(const CRecordingSurface& s, const QString& text)
    {
        const Item* i = s.Find(text);
        return i ? i->x : -1;
    }
    // Row 0 stays blank and the lines start at index 1, hence lines + 1 rows. Texts that differ
    // per line carry the line's number, so a check can tell which line a printed value came from.
    ORDER_SHEET Order(int lines, const QString& title = U("XX家具公司生产制造单"))
    {
        ORDER_SHEET o;
        o.title = title;
        o.today = QDate(2024, 3, 5);
        o.rows.resize(size_t(lines + 1));
        for (int r = 1; r <= lines; ++r) {
            LINE_FIELDS& f = o.rows[size_t(r)];
            f[2] = U("8");
            f[4] = U("床");
            f[5] = U("产品") + QString::number(r);
            f[7] = QString::number(r);
            f[10] = U("规格") + QString::number(r);
            f[12] = U("布") + QString::number(r);
            f[14] = U("2024-05-01");
            f[29] = U("老李");
        }
        o.processNames = m_names;
        return o;
    }
    // Process names 工序0 to 工序7, zero-based, passed to the sheets and the flow cards.
    std::array<QString, 8> m_names;
};

} // namespace

// ---- frame -------------------------------------------------------------------------------

TEST_F(FormLayoutTest, TitleRuleThroughTheCompanyRule)
{
    // The system suffix is cut off the line in Info.txt and the form's name put behind the rest:
    // XX公司生产管理系统 becomes XX公司 + 生产制造单. A line that is nothing but the suffix stays whole, and
    // without the file the second argument is the title.
    const struct {
        const char* info; // nullptr: no Info.txt
        const char* title;
    } cases[] = {{"XX公司生产管理系统", "XX公司生产制造单"},
                 {"生产管理系统", "生产管理系统生产制造单"},
                 {"木作家具进销存系统", "木作家具生产制造单"},
                 {nullptr, "Ostrel家具有限公司生产制造单"}};
    for (const auto& c : cases) {
        // Removed before every case, so the nullptr case really runs without the file and the
        // order of the cases does not matter.
        QFile::remove(theApp.m_strDataDir + U("Info.txt"));
        if (c.info)
            WriteInfo(U(c.info));
        EXPECT_EQ(Forms::Title(U("生产制造单"), U("Ostrel家具有限公司生产制造单")), U(c.title)) << c.title;
    }
    // The last case left no Info.txt, so this is still the fallback title. It has to contain the
    // Ostrel mark, since the sheets choose their layout by the title.
    EXPECT_TRUE(Forms::Title(U("生产制造单"), U("Ostrel家具有限公司生产制造单")).contains(Forms::Ostrel()));
}

TEST_F(FormLayoutTest, ParametersKeptInPrintInfo)
{
    const QString path = theApp.m_strAppDir + U("PrintInfo.txt");
    // The hook stands in for the user: the dialog arrives filled, and the returned code decides
    // between the OK and the cancel path.
    CPrintParamDlg::SetModalHook([](CPrintParamDlg& dlg) {
        EXPECT_EQ(dlg.m_strTitle, U("标题"));
        return int(IDOK);
    });
    // The first two numbers are the margins offered to the user, the last two the margins used
    // after a cancel. That is why top is 50 here and 100 in the cancelled call below.
    Forms::Params p = Forms::AskParams(nullptr, U("标题"), 100, 50, 50, 30, 100, 100);
    EXPECT_TRUE(p.ok);
    // Six lines parted by CRLF with none after the last: the margins come first, the head and body
    // font heights are the fourth and fifth.
    EXPECT_EQ(m_home.ReadBytes(U("PrintInfo.txt")), QByteArray("100\r\n50\r\n50\r\n50\r\n30\r\n0"));
    EXPECT_EQ(p.left, 100);
    EXPECT_EQ(p.top, 50);

    // Cancel: the file stays, its font lines become the globals, the fallback margins hold
    m_home.WriteBytes(U("PrintInfo.txt"), "7\r\n8\r\n9\r\n44\r\n22\r\n1");
    // A left margin of 7 shows that the dialog starts from the stored file and not from the 100
    // passed in. The changed title must be dropped, because the call ends in a cancel.
    CPrintParamDlg::SetModalHook([](CPrintParamDlg& dlg) {
        EXPECT_EQ(dlg.m_nLeft, 7);
        dlg.m_strTitle = U("改过");
        return int(IDCANCEL);
    });
    p = Forms::AskParams(nullptr, U("标题"), 100, 50, 50, 30, 100, 100);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.title, U("标题"));
    EXPECT_EQ(p.left, 100);
    EXPECT_EQ(p.top, 100);
    EXPECT_EQ(g_nHeadFontSize, 44);
    EXPECT_EQ(g_nBodyFontSize, 22);
    EXPECT_EQ(m_home.ReadBytes(U("PrintInfo.txt")), QByteArray("7\r\n8\r\n9\r\n44\r\n22\r\n1"));
    (void)path;
}

TEST_F(FormLayoutTest, ScaleAndCuts)
{
    // Below 600 dpi the scale stays at 1 whatever the resolution; from 600 on it is dpi / 180, so
    // 600 gives 3.33 and 1200 gives 6.67. The pair 599 and 600 pins the threshold.
    const struct {
        int dpi;
        double s;
    } scales[] = {{180, 1.0}, {300, 1.0}, {599, 1.0}, {600, 600 / 180.0}, {1200, 1200 / 180.0}};
    for (const auto& c : scales)
        EXPECT_NEAR(Forms::Scale(c.dpi), c.s, 1e-9) << c.dpi;

    const QString han60(30, QChar(0x52A0)); // 60 bytes
    // Lengths count in GBK bytes, two for each of these characters: 28 of them fill the 56 bytes
    // and the other 2 go to the next line.
    EXPECT_EQ(Forms::Lines56(han60), (QStringList{QString(28, QChar(0x52A0)), QString(2, QChar(0x52A0))}));
    // one ASCII byte in the first 56: 57 bytes, on a whole character
    const QString mixed = U("a") + han60;
    const QStringList m = Forms::Lines56(mixed);
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(Gbk::ByteLength(m[0]), 57);
    // Three ASCII bytes and 26 characters make 55; the next character crosses the limit and is
    // still taken whole, which gives 57. With two ASCII bytes, 2 + 27 · 2 meets 56 exactly.
    const QStringList m2 = Forms::Lines56(U("abc") + han60);
    EXPECT_EQ(Gbk::ByteLength(m2[0]), 57);
    EXPECT_EQ(Gbk::ByteLength(Forms::Lines56(U("ab") + han60)[0]), 56);
    // An empty text gives no line at all, not one empty line.
    EXPECT_EQ(Forms::Lines56(QString()), QStringList());
    // PrefixBytes rounds the other way from Lines56: a character that would cross the limit is
    // left out, so the result may be a byte short but never too long.
    EXPECT_EQ(Forms::PrefixBytes(U("颜色:深胡桃木色"), 14), U("颜色:深胡桃木")); // the 14th byte starts 色
    EXPECT_EQ(Forms::PrefixBytes(U("ab") + QString(14, QChar(0x52A0)), 20), U("ab") + QString(9, QChar(0x52A0)));
    // 1 + 9 · 2 makes 19 bytes; a tenth character would reach 21, so the prefix stops one byte
    // under the limit.
    EXPECT_EQ(Forms::PrefixBytes(U("a") + QString(14, QChar(0x52A0)), 20), U("a") + QString(9, QChar(0x52A0)));
    // 120 bytes in pieces of 50 leave a last piece of 20 bytes, which is 10 characters.
    const QStringList l50 = Forms::Lines50(QString(60, QChar(0x52A0)));
    EXPECT_EQ(l50, (QStringList{QString(25, QChar(0x52A0)), QString(25, QChar(0x52A0)), QString(10, QChar(0x52A0))}));
}

// ---- manufacturing sheet ----------------------------------------------------------------

TEST_F(FormLayoutTest, OrderSheetSingleLine)
{
    ORDER_SHEET o = Order(1);
    o.headerNo = U("0015");
    CRecordingSurface s = Surface();
    DrawOrderSheet(s, o);
    // The expected rows below are offsets from t = 80.
    const int t = 30 + 50;
    // The number is put together from the year, the header number and the line's column 2. With an
    // empty header number its hyphen goes as well, as the second half of the test shows.
    const Item* no = s.Find(U("№:2024-0015-8"));
    ASSERT_NE(no, nullptr);
    // The extent depends on the selected font, so the body font has to be selected before
    // measuring. The number is right-aligned: its start plus its width must meet the frame's right
    // edge at 1390.
    s.Select(FormFont::Body);
    EXPECT_EQ(no->x + s.TextExtent(no->text).width(), 1390);
    EXPECT_EQ(no->y, t + 20);
    // The values come from Order(1): column 5 is the product, 10 the size, 7 the quantity, 12 the
    // fabric, 14 the date and 29 the customer. The process names step by 50, so 工序5 stands at 210
    // + 5 · 50 = 460 below t.
    const struct {
        const char* text;
        int x, y;
    } at[] = {{"型号", 40, t + 60},      {"产品1", 150, t + 60},   {"规格1", 645, t + 60},  {"1", 985, t + 60},
              {"2024-05-01", 1200, t + 60}, {"颜色", 40, t + 110}, {"面料", 40, t + 210},   {"布1", 150, t + 210},
              {"技术", 40, t + 310},      {"要求", 40, t + 360},    {"备注", 40, t + 430},   {"工序0", 1045, t + 210},
              {"工序5", 1045, t + 460},  {"客户:老李", 10, t + 10}};
    for (const auto& a : at) {
        EXPECT_EQ(X(s, U(a.text)), a.x) << a.text;
        EXPECT_EQ(Y(s, U(a.text)), a.y) << a.text;
    }
    EXPECT_TRUE(s.HasLine(0, t + 150, 1390, t + 150)); // r1 = Y0 + 50
    EXPECT_TRUE(s.HasLine(540, t + 50, 540, t + 200)); // down to r2
    EXPECT_EQ(s.PagesEnded(), 1);

    o.headerNo.clear();
    CRecordingSurface plain = Surface();
    DrawOrderSheet(plain, o);
    EXPECT_NE(plain.Find(U("№:2024-8")), nullptr);
    const Item* n = plain.Find(U("№:2024-8"));
    plain.Select(FormFont::Body);
    EXPECT_EQ(n->x + plain.TextExtent(n->text).width(), 1390);

    // at 600 dpi the first process row scales: r1 = Y0 + trunc(50 · 3.33…)
    CRecordingSurface fine = Surface(600);
    // Only the row height scales here: 50 · 3.33 is 166.67, cut to 166, which puts the line at 80
    // + 100 + 166 = 346. The start of the rows and the right edge at 1390 keep their unscaled
    // values.
    DrawOrderSheet(fine, o);
    EXPECT_TRUE(fine.HasLine(0, t + 100 + 166, 1390, t + 100 + 166));
}

TEST_F(FormLayoutTest, OrderSheetMultiLine)
{
    ORDER_SHEET o = Order(2);
    o.multi = true;
    CRecordingSurface s = Surface();
    DrawOrderSheet(s, o);
    const int t = 80;
    EXPECT_EQ(Y(s, U("产品1")), t + 80);
    EXPECT_EQ(Y(s, U("产品2")), t + 130);
    EXPECT_TRUE(s.HasLine(140, t + 130, 1390, t + 130));
    EXPECT_FALSE(s.HasLine(140, t + 170, 1390, t + 170)); // the empty third slot has no line
    EXPECT_TRUE(s.HasLine(0, t + 130, 1390, t + 130));     // r1 = T + 130
    // Each of the three slots adds its fabric and two spaces. The empty third slot adds only its
    // spaces, so four follow 布2.
    EXPECT_NE(s.Find(U("布1  布2    ")), nullptr);          // the fabrics joined, the empty slot too

    // one line with 多行打印 prints the single-line body
    ORDER_SHEET one = Order(1);
    one.multi = true;
    CRecordingSurface single = Surface();
    DrawOrderSheet(single, one);
    EXPECT_EQ(Y(single, U("产品1")), t + 60);
}

TEST_F(FormLayoutTest, OrderSheetOstrelVariants)
{
    const QString title = U("Ostrel家具有限公司生产制造单");
    struct Case {
        const char* kind;
        const char* firstLabel;
        int labels;
        int copies;
    };
    // With an Ostrel title the product class in column 4 chooses the form: the mattress has its
    // own process labels, and the fabric sofa is drawn twice on the page.
    const Case cases[] = {{"床垫席梦思", "裁    剪", 5, 1}, {"布艺沙发", "扪    工", 6, 2}, {"柜", "扪    工", 6, 1}};
    for (const Case& c : cases) {
        ORDER_SHEET o = Order(1, title);
        o.rows[1][4] = U(c.kind);
        CRecordingSurface s = Surface();
        DrawOrderSheet(s, o);
        // The label 颜色 belongs to the general sheet, so its absence proves that the Ostrel form
        // was drawn.
        EXPECT_EQ(s.Find(U("颜色")), nullptr) << c.kind;
        EXPECT_EQ(s.Texts().count(U(c.firstLabel)), c.copies) << c.kind;
        EXPECT_EQ(s.Texts().count(U("型号")), c.copies) << c.kind;
        // 制    垫 is on the six-label form only, so it tells the two label sets apart.
        EXPECT_EQ(s.Texts().contains(U("制    垫")), c.labels == 6) << c.kind;
        if (c.copies == 2) {
            // The second copy is the first one moved down by r7 + 40. With r7 = 80 + 150 + 350 =
            // 580, 型号 moves from 140 to 140 + 620 = 760.
            const int t = 80, r7 = t + 150 + 350;
            EXPECT_EQ(Y(s, U("型号"), 1), r7 + 40 + t + 60) << c.kind;
        }
    }
}

TEST_F(FormLayoutTest, PlanSheet)
{
    // A plan row has its own column order, different from an order line: 3 is the number, 5 the
    // customer, 6 the model, 10 the colour and 13 the remark.
    PLAN_SHEET p;
    p.title = U("XX家具公司生产制造单");
    p.today = QDate(2024, 3, 5);
    p.processNames = m_names;
    p.row[3] = U("12");
    p.row[5] = U("老李");
    p.row[6] = U("沙发");
    p.row[10] = U("红");
    p.row[12] = U("2024-03-01"); // 订单日期: never printed as the remark
    p.row[13] = QString(30, QChar(0x5907)); // 备注: two lines
    CRecordingSurface s = Surface();
    DrawPlanSheet(s, p);
    const int t = 80;
    EXPECT_EQ(X(s, U("No:12")), 1240);
    EXPECT_EQ(Y(s, U("No:12")), t + 20);
    EXPECT_EQ(Y(s, U("红")), t + 110);
    EXPECT_EQ(Y(s, U("检验")), t + 150 + 150 + 10);
    EXPECT_EQ(Y(s, QString(25, QChar(0x5907))), t + 150 + 250 + 10);
    EXPECT_EQ(Y(s, QString(5, QChar(0x5907))), t + 150 + 250 + 60);
    EXPECT_EQ(s.Find(U("2024-03-01")), nullptr);
    EXPECT_EQ(Y(s, U("工序0")), t + 110);

    p.title = U("Ostrel家具有限公司生产制造单");
    CRecordingSurface two = Surface();
    DrawPlanSheet(two, p);
    EXPECT_EQ(two.Texts().count(U("No:12")), 2);
    // The copy lies t + 520 = 600 below the first: the number moves from 100 to 700.
    EXPECT_EQ(Y(two, U("No:12"), 1), t + 520 + t + 20);
    // The Ostrel form puts its own process label in the row where the general sheet has 工序0.
    EXPECT_EQ(Y(two, U("扪    工")), t + 110);
}

// ---- parts sheet and certificate ---------------------------------------------------------

TEST_F(FormLayoutTest, PartsSheet)
{
    PARTS_SHEET p;
    p.title = U("Ostrel家具有限公司配件制造单");
    p.today = QDate(2024, 3, 5);
    p.line[2] = U("8");
    p.line[12] = QString(60, QChar(0x5E03)); // 120 bytes
    p.headerNo = U("0015");
    CRecordingSurface s = Surface();
    DrawPartsSheet(s, p);
    const int t = 80;
    // The order is the reverse of the manufacturing sheet's: the line's number first, then the
    // header number.
    EXPECT_EQ(X(s, U("No:8-0015")), 1190);
    // The 120 bytes break into 25, 25 and 10 characters. The first two pieces are the same text,
    // so only the nth match can tell their rows apart.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Y(s, QString(25, QChar(0x5E03)), i), t + 110 + 50 * i);
    EXPECT_EQ(Y(s, QString(10, QChar(0x5E03))), t + 210);
    EXPECT_EQ(Y(s, U("质    检")), t + 460);
    p.headerNo.clear();
    CRecordingSurface plain = Surface();
    DrawPartsSheet(plain, p);
    EXPECT_NE(plain.Find(U("No:8")), nullptr);
}

TEST_F(FormLayoutTest, CertificateValues)
{
    LINE_FIELDS line;
    line[2] = U("8");
    line[5] = U("三人沙发");
    line[10] = U("2000*900");
    line[12] = U("ab") + QString(14, QChar(0x5E03)); // 30 bytes
    line[15] = U("张");
    CRecordingSurface s = Surface();
    DrawCertificate(s, U("Ostrel家具有限公司合格证"), line, 0, 0);
    const int h = 50;
    // The fabric is cut to 20 bytes, 2 + 9 · 2. No field set above contains 02, so the form itself
    // supplies it.
    const struct {
        QString text;
        int x, y;
    } at[] = {{U("三人沙发"), 10, h + 735},       {U("8"), 10, h + 805},      {U("ab") + QString(9, QChar(0x5E03)), 55, h + 885},
              {U("2000*900"), 80, h + 960},     {U("张"), 10, h + 1105},    {U("02"), 10, h + 1180}};
    for (const auto& a : at) {
        EXPECT_EQ(X(s, a.text), a.x) << a.text.toStdString();
        EXPECT_EQ(Y(s, a.text), a.y) << a.text.toStdString();
    }
    EXPECT_EQ(s.Find(U("Ostrel家具有限公司合格证")), nullptr); // measured, not printed
    // at 600 dpi every step scales
    CRecordingSurface fine = Surface(600);
    DrawCertificate(fine, U("合格证"), line, 0, 0);
    // With a left margin of 0 the column at 10 becomes 10 · 3.33, cut to 33.
    EXPECT_EQ(X(fine, U("三人沙发")), 33);
}

// ---- cutting list -------------------------------------------------------------------------

TEST_F(FormLayoutTest, CuttingListColumnsAndPicture)
{
    // The print modes are filled into a global table, indexed by grid column. A mode of 0 keeps a
    // column off the paper, as with column 5.
    SetCuttingListColumns();
    const std::pair<int, int> modes[] = {{1, 0},  {2, 0},  {5, 0},  {23, 0}, {3, 150}, {21, 150}, {9, 100},
                                         {13, 100}, {10, 80}, {16, 80}, {4, 1},  {0, 1},   {38, 1}};
    for (const auto& [col, mode] : modes)
        EXPECT_EQ(g_nPrintColumn[col], mode) << col;

    QImage picture(30, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString good = m_home.File(U("door.png"));
    ASSERT_TRUE(picture.save(good));
    const QString broken = m_home.File(U("broken.png"));
    m_home.WriteBytes(U("broken.png"), "not a picture");

    // The paths are tried in order; an empty one, a missing file and a folder are passed over. The
    // first existing file is final even if it cannot be read: the broken picture gives one message
    // and no image, and the good one behind it is not tried.
    const struct {
        QStringList pictures;
        bool drawn;
        int messages;
    } cases[] = {{{good, QString(), QString()}, true, 0},
                 {{QString(), good, QString()}, true, 0},
                 {{m_home.File(U("missing.png")), good, QString()}, true, 0},
                 {{m_home.Dir(), good, QString()}, true, 0}, // a folder is no picture file
                 {{broken, good, QString()}, false, 1},
                 {{QString(), QString(), QString()}, false, 0}};
    for (const auto& c : cases) {
        // Messages collect over the whole test, so they are emptied to count those of one case.
        m_messages.clear();
        CRecordingSurface s = Surface();
        DrawCuttingList(s, nullptr, 4, U("下料单"), CuttingListPicture(c.pictures));
        int images = 0;
        for (const Item& i : s.Items())
            if (i.kind == CRecordingSurface::KImage) {
                ++images;
                // The box has the 3 : 4 shape of the 30 by 40 picture.
                EXPECT_EQ(QRect(i.x, i.y, i.x2 - i.x, i.y2 - i.y), QRect(0, 300, 300, 400));
            }
        EXPECT_EQ(images, c.drawn ? 1 : 0);
        EXPECT_EQ(m_messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(m_messages.value(0), U("CPicture Error"));
        }
        // A bad or absent picture must not hold up the list: the grid is recorded first and the
        // page is ended in every case.
        EXPECT_EQ(s.PagesEnded(), 1);
        EXPECT_EQ(s.Items().value(0).kind, CRecordingSurface::KGrid);
    }
}

// ---- flow cards ---------------------------------------------------------------------------

TEST_F(FormLayoutTest, FlowCardVariants)
{
    // The company title chooses the card set by the names found in it, and Lumeo wins when both
    // are present. Ostrel brings process names of its own, while the other sets show m_names in
    // the first row. The number in col0 is the plan row's column printed there: 16 holds the first
    // process's date.
    const struct {
        const char* title;
        const char* card1;
        const char* card2;
        const char* row0;
        int col0;
        const char* ticket3;
    } cases[] = {{"XX家具", "工艺流程卡1", "工艺流程卡2", "工序0", 16, "工序3"},
                 {"Ostrel家具有限公司", "木架工艺流程卡", "沙发工艺流程卡", " 下弯料", 18, "      割海绵"},
                 {"Lumeo家具", "木工工艺流程卡", "油工工艺流程卡", "工序0", 16, "工序3"},
                 {"Ostrel与Lumeo", "木工工艺流程卡", "油工工艺流程卡", "工序0", 16, "工序3"}};
    for (const auto& c : cases) {
        const std::array<FLOW_CARD, 2> cards = FlowCardsOf(U(c.title), m_names);
        EXPECT_EQ(cards[0].title, U(c.card1)) << c.title;
        EXPECT_EQ(cards[1].title, U(c.card2)) << c.title;
        EXPECT_EQ(cards[0].rows[0], U(c.row0)) << c.title;
        EXPECT_EQ(cards[0].columns[0], c.col0) << c.title;
        EXPECT_EQ(cards[0].tickets[3], U(c.ticket3)) << c.title;
    }
    EXPECT_EQ(FlowCardsOf(U("XX"), m_names)[1].columns[3], 0);
    EXPECT_EQ(FlowCardsOf(U("Ostrel"), m_names)[1].tickets[3], U("       打底"));
}

TEST_F(FormLayoutTest, FlowCardLayout)
{
    PLAN_ROW row;
    row[2] = U("2024-04-01");
    row[3] = U("12");
    row[5] = U("老李");
    row[10] = U("深胡桃木色");
    row[11] = QString(30, QChar(0x8981)); // 60 bytes
    row[14] = U("2024-05-01");
    row[16] = U("04-03");
    CRecordingSurface s = Surface();
    const int L = 100, Tm = 50;
    DrawFlowCards(s, U("XX家具"), {row}, L, Tm, m_names);
    const int yc = 50 + Tm;
    // The label does not count towards the 56 bytes: it is followed by 28 whole characters, and
    // the last 2 go 50 lower.
    EXPECT_EQ(Y(s, U("技术要求:") + QString(28, QChar(0x8981))), yc + 250);
    EXPECT_EQ(Y(s, QString(2, QChar(0x8981))), yc + 300);
    EXPECT_EQ(X(s, U("交货日期:2024-05-01")), L);
    // The card shows the whole delivery date, the tickets to its right only month and day.
    EXPECT_EQ(Y(s, U("交货日期:05-01")), Tm + 600);
    EXPECT_EQ(X(s, U("交货日期:05-01")), L + 960);
    EXPECT_NE(s.Find(U("颜色:深胡桃木")), nullptr); // tickets: 14 bytes
    EXPECT_NE(s.Find(U("颜色:深胡桃木色")), nullptr); // the card: whole
    // On a ticket the label counts towards the 14 bytes: 9 for the label and 4 for two characters
    // make 13, and a third would reach 15.
    EXPECT_NE(s.Find(U("技术要求:") + QString(2, QChar(0x8981))), nullptr);
    EXPECT_EQ(X(s, U("04-03")), L + 200);
    EXPECT_EQ(Y(s, U("04-03")), yc + 450);
    // card title centred on 840, its second card below the first table
    s.Select(FormFont::Head);
    const int w = s.TextExtent(U("工艺流程卡1")).width();
    EXPECT_EQ(X(s, U("工艺流程卡1")), L + (840 - w) / 2);
    // 100 + 650 + 50 + 50 + 50 = 900: the top margin enters twice more for the second card.
    EXPECT_EQ(Y(s, U("工艺流程卡2")), yc + 650 + Tm + 50 + Tm);
    EXPECT_TRUE(s.HasLine(L, yc + 350, L + 140, yc + 440)); // the diagonal
    EXPECT_EQ(s.PagesEnded(), 1);

    // a title wider than 840 starts at 2·L
    const QString wide = U("Lumeo") + QString(40, QChar(0x5BB6));
    std::array<QString, 8> names = m_names;
    CRecordingSurface w2 = Surface();
    DrawFlowCards(w2, wide, {row}, L, Tm, names);
    // The long company name only selects the card set. The title centred is the card's own, 7
    // characters of 50, so x = 100 + (840 - 350) / 2 = 345.
    EXPECT_EQ(X(w2, U("木工工艺流程卡")), L + (840 - 7 * 50) / 2);
    CRecordingSurface big(180);
    big.SetFontHeights(200, 30); // 7 characters of 200: wider than 840
    // Five Chinese characters of 200 already take 1000, and centring that would start at 100 - 80
    // = 20, left of the margin. The fixed start at 200 avoids it.
    DrawFlowCards(big, U("XX"), {row}, L, Tm, names);
    EXPECT_EQ(X(big, U("工艺流程卡1")), 2 * L);

    // every row its page
    CRecordingSurface all = Surface();
    DrawFlowCards(all, U("XX"), {row, row, row}, L, Tm, names);
    EXPECT_EQ(all.PagesEnded(), 3);
}

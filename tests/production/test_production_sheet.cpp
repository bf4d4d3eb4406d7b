// The manufacturing sheet: its borders and rulings at printer resolutions (on a device that
// records what is drawn), its texts, the PDF and the preview's answer.
#include "common/ChoiceGridCtrl.h"
#include "support/PdfText.h"
#include "common/PrintGlobals.h"
#include "core/TextFile.h"
#include "production/PrintPreviewDlg.h"
#include "production/ProdLineDlg.h"
#include "production/ProductionSheet.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextItem>

namespace {

// A paint device that records lines and texts instead of drawing them.
class CRecordingEngine : public QPaintEngine {
public:
    // With every feature declared, QPainter leaves transformations to the engine instead of
    // applying them itself, so lines arrive in untransformed coordinates.
    CRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawLines(const QLineF* lines, int count) override
    {
        // The painter's offset is added here so that recorded lines are in device coordinates.
        // Only the translation is taken; scaling or rotation would not show in m_lines.
        for (int i = 0; i < count; ++i)
            m_lines << lines[i].translated(painter()->transform().dx(), painter()->transform().dy());
    }
    void drawLines(const QLine* lines, int count) override
    {
        // Integer lines go through the floating-point overload one at a time, so the offset is
        // added in one place and not twice. The temporary lives until the call returns.
        for (int i = 0; i < count; ++i)
            drawLines(&static_cast<const QLineF&>(QLineF(lines[i])), 1);
    }
    // Unlike the lines, text positions are stored as they come, without the painter's offset.
    void drawTextItem(const QPointF& p, const QTextItem& item) override { m_texts << qMakePair(p, item.text()); }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }
    QVector<QLineF> m_lines;
    QVector<QPair<QPointF, QString>> m_texts;
};

class CRecordingDevice : public QPaintDevice {
public:
    explicit CRecordingDevice(int dpi) : m_dpi(dpi) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    int metric(PaintDeviceMetric m) const override
    {
        // The millimetre sizes must agree with pixels and resolution: at 600 dpi the width is 5000
        // * 254 / 6000 = 211 mm, in integer division.
        switch (m) {
        case PdmWidth: return 5000;
        case PdmHeight: return 7000;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return m_dpi;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmWidthMM: return 5000 * 254 / (10 * m_dpi);
        case PdmHeightMM: return 7000 * 254 / (10 * m_dpi);
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }
    // Mutable because paintEngine() is const yet has to return a pointer through which the engine
    // can be changed.
    mutable CRecordingEngine m_engine;
    int m_dpi;
};

PRODUCTION_SHEET Sheet(bool ostrel = false)
{
    PRODUCTION_SHEET s;
    s.title = ostrel ? U("Ostrel家具有限公司生产制造单") : U("XX家具公司生产制造单");
    s.customer = U("老李");
    s.date = U("2026年12月14日 ");
    s.number = U("№:2026-15");
    s.productName = U("三人沙发");
    s.spec = U("布艺");
    s.quantity = U("2");
    // The 60 bytes count two for each character, as in GBK, not the length of the QString, which
    // is 30.
    s.techReq = QString(30, QChar(0x52A0)); // 60 bytes: two pieces
    for (int i = 0; i < 6; ++i)
        s.process[size_t(i)] = U("工序") + QString::number(i + 1);
    s.ostrel = ostrel;
    return s;
}

class ProductionSheetTest : public AppFixture {};

} // namespace

TEST_F(ProductionSheetTest, BordersAndRulingsAtTheResolution)
{
    // The expected values are exact integers, not plain proportions: 1390 at 180 dpi would scale
    // to 4633 at 600 dpi, but the border is 4630. At 300 dpi the borders are the same as at 180,
    // so a change to the scaling must keep both cases.
    const struct {
        int dpi;
        std::array<int, 6> borders;
    } cases[] = {{600, {{466, 1799, 2115, 3448, 3964, 4630}}},
                 {180, {{140, 540, 635, 1035, 1190, 1390}}},
                 {300, {{140, 540, 635, 1035, 1190, 1390}}},
                 {1200, {{933, 3599, 4232, 6898, 7931, 9264}}}};
    for (const auto& c : cases)
        EXPECT_EQ(ProductionSheetBorders(c.dpi), c.borders) << c.dpi;

    CRecordingDevice device(600);
    {
        // The inner scope ends the painter before its records are read.
        QPainter p(&device);
        DrawProductionSheet(p, Sheet(), 600, 60, 40, QImage());
    }
    const QVector<QLineF>& lines = device.m_engine.m_lines;
    QSet<int> verticals;
    int fullWidth = 0;
    for (const QLineF& l : lines) {
        // Vertical lines are gathered as a set of x positions, so repeats from the two copies
        // collapse into one. Full-width rulings are counted one by one instead, and must run from
        // exactly 0 to 4630.
        if (l.x1() == l.x2())
            verticals << int(l.x1());
        else if (l.x1() == 0 && l.x2() == 4630)
            ++fullWidth;
    }
    // The left edge and the six borders come first; 2981 and 3248 are extra rulings between the
    // borders 2115 and 3448.
    for (int x : {0, 466, 1799, 2115, 3448, 3964, 4630, 2981, 3248})
        EXPECT_TRUE(verticals.contains(x)) << x;
    EXPECT_EQ(fullWidth, 12); // six per copy, two copies
    // the title centred on 1390 units, two copies, the long technique text in two pieces
    int titles = 0, pieces = 0;
    // Each comparison adds 0 or 1. The 30 characters are cut after 25, so the full first piece is
    // found once per copy; the remaining 5 are not counted.
    for (const auto& [pos, text] : device.m_engine.m_texts) {
        titles += text.contains(U("生产制造单")); // (a font run of its own)
        pieces += text == QString(25, QChar(0x52A0));
    }
    EXPECT_EQ(titles, 2);
    EXPECT_EQ(pieces, 2);
}

TEST_F(ProductionSheetTest, OstrelFormAndLabels)
{
    CRecordingDevice device(180);
    {
        QPainter p(&device);
        DrawProductionSheet(p, Sheet(true), 180, 30, 20, QImage());
    }
    QStringList texts;
    for (const auto& t : device.m_engine.m_texts)
        texts << t.second;
    // The list is searched for whole texts, so this rules out 颜色 as a text of its own. For the
    // same reason 技术 and 要求 below must be drawn as two separate texts.
    EXPECT_FALSE(texts.contains(U("颜色")));
    for (const char* label : {"型号", "规格", "数量", "交货日期", "面料", "技术", "要求", "检验", "记录", "备注"})
        EXPECT_TRUE(texts.contains(U(label))) << label;
}

TEST_F(ProductionSheetTest, PrintedToPdfAfterThePreview)
{
    CChoiceGridCtrl grid;
    grid.ResizeCols(35);
    grid.ResizeRows(2);
    PRODUCTION_SHEET_REQUEST r;
    // Mapping each column to itself lets the cells below be filled by the sheet's own column
    // numbers, such as 2 for the order number and 5 for the product name.
    for (int k = 0; k < 39; ++k)
        r.columnMap[size_t(k)] = k;
    r.grid = &grid;
    r.row = 1;
    grid.SetCellText(1, 2, U("15"));
    grid.SetCellText(1, 5, U("三人沙发"));
    grid.SetCellText(1, 10, U("布艺"));
    grid.SetCellText(1, 7, U("2"));
    r.customer = U("老李");
    r.noSuffix = U("8");
    r.title = U("XX家具公司生产制造单");
    // The number joins 2026, the 15 from column 2 and the suffix 8. The date keeps its trailing
    // space.
    const PRODUCTION_SHEET s = ProductionSheetOf(r, QDate(2026, 12, 14));
    EXPECT_EQ(s.number, U("№:2026-15-8"));
    EXPECT_EQ(s.date, U("2026年12月14日 "));
    EXPECT_EQ(s.productName, U("三人沙发"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(U("sheet.pdf"));
    // The hook answers in place of the printer dialog: it directs the output to a PDF file, and
    // returning true accepts the choice.
    SetPrinterDialogHook([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(600);
        return true;
    });
    int previews = 0;
    // The first preview is cancelled and the second accepted, so the two calls below take both
    // paths. The counter is captured by reference to last across them.
    CPrintPreviewDlg::SetModalHook([&](CPrintPreviewDlg& dlg) {
        ++previews;
        EXPECT_FALSE(dlg.RenderPage().isNull());
        return previews == 1 ? int(IDCANCEL) : int(IDOK);
    });
    // Starting without a printer makes the later check meaningful: g_hPrintDC must have been set
    // by the printing itself.
    g_hPrintDC.reset();
    EXPECT_FALSE(PrintProductionSheet(nullptr, r)); // the preview closed: nothing printed
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(PrintProductionSheet(nullptr, r));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(g_hPrintDC != nullptr);
    // Text taken from a PDF can hold compatibility forms of Chinese characters; KC normalization
    // folds them into the ordinary ones that the words below use.
    const QString printed = TestFiles::PdfText(pdf).normalized(QString::NormalizationForm_KC);
    for (const char* word : {"生产制造单", "型号", "规格", "三人沙发"})
        EXPECT_TRUE(printed.contains(U(word))) << word << printed.toStdString();
    // The hooks hold references to locals of this test, so they must be cleared before it returns.
    CPrintPreviewDlg::SetModalHook({});
    SetPrinterDialogHook({});
    g_hPrintDC.reset();
}

TEST_F(ProductionSheetTest, LineCardExchangesTheTexts)
{
    PROD_LINE_TEXTS t;
    t.productName = U("三人沙发");
    // The array counts from 0 and the dialog's members from 1, so work[2] has to arrive in
    // m_strWork3.
    t.work[2] = U("丙");
    t.size = U("900*2100");
    // The hook plays the user: it checks what reached the dialog, then changes the colour and
    // accepts. The size is left alone and must come back unchanged.
    CProdLineDlg::SetModalHook([](CProdLineDlg& dlg) {
        EXPECT_EQ(dlg.m_strProductName, U("三人沙发"));
        EXPECT_EQ(dlg.m_strWork3, U("丙"));
        dlg.m_strColor = U("蓝");
        return int(IDOK);
    });
    ASSERT_TRUE(RunProdLineCard(nullptr, t));
    EXPECT_EQ(t.color, U("蓝"));
    EXPECT_EQ(t.size, U("900*2100"));
    // On cancel the edit is dropped, so the colour stays 蓝 from the accepted run and does not
    // become 黑.
    CProdLineDlg::SetModalHook([](CProdLineDlg& dlg) {
        dlg.m_strColor = U("黑");
        return int(IDCANCEL);
    });
    EXPECT_FALSE(RunProdLineCard(nullptr, t));
    EXPECT_EQ(t.color, U("蓝"));
    CProdLineDlg::SetModalHook({});
}

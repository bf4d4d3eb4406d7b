// The printed forms end to end: the order query's print buttons and the plan rows' sheet and
// flow cards printed to PDF and read back, a job that cannot start, and the sheet preview.
#include "common/ChoiceGridCtrl.h"
#include "common/FormFrame.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "production/PlanForms.h"
#include "production/ProductionPlanDlg.h"
#include "production/PrintPreviewDlg.h"
#include "production/ProdOrderQueryDlg.h"
#include "support/AppFixture.h"
#include "support/PdfText.h"
#include "support/Utf8Text.h"
#include "support/OnScreen.h"

#include <QEventLoop>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace {

// The forms run through the real print path into a PDF, with hooks answering the printer choice,
// the preview and the parameter dialog. A test prints, looks at the file itself if it needs to,
// and then calls Printed(), which reads the text and deletes the file.
class FormPrintTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The codes run from 001 to 008; the orders inserted by Order() belong to 001.
        g_nWarehouseCount = 8;
        for (int i = 0; i < 8; ++i)
            g_strWarehouseCode[i] = QString::asprintf("%03d", i + 1);
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strCompany = U("XX家具");
        theApp.m_bTradingEdition = 0;
        for (int i = 0; i < 8; ++i)
            theApp.m_strProcessName[i] = U("工序") + QString::number(i);
        m_pdf = m_home.File(U("form.pdf"));
        // Stands in for the printer dialog: it sends the job to m_pdf, and true means that a
        // printer was chosen. False counts as a cancel.
        SetPrinterDialogHook([this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_pdf);
            return true;
        });
        // The page is copied while the dialog still exists, so a test can look at it after the
        // print call has returned.
        CPrintPreviewDlg::SetModalHook([this](CPrintPreviewDlg& dlg) {
            ++m_nPreviews;
            m_preview = dlg.Page();
            return int(IDOK);
        });
        // Accepts the parameters as offered and counts the calls, which shows which forms ask for
        // them.
        CPrintParamDlg::SetModalHook([this](CPrintParamDlg&) {
            ++m_nParams;
            return int(IDOK);
        });
        // The font heights are globals that the parameter step can overwrite from PrintInfo.txt,
        // so every test sets them anew.
        g_nHeadFontSize = 50;
        g_nBodyFontSize = 30;
    }
    void TearDown() override
    {
        // The hooks hold a pointer to this fixture and must be gone before it is destroyed.
        SetPrinterDialogHook({});
        CPrintPreviewDlg::SetModalHook({});
        CPrintParamDlg::SetModalHook({});
        // The print device is global as well and is let go here, so the next test does not find
        // this one's printer.
        g_hPrintDC.reset();
        theApp.m_strCompany.clear();
        theApp.m_bTradingEdition = 1;
        AppFixture::TearDown();
    }
    // Gives the key of the row just inserted, as long as keys grow with each insert. Table and key
    // are pasted into the statement, because SQL cannot bind names as parameters; pass only fixed
    // names.
    qlonglong Last(const QString& table, const QString& key)
    {
        return Db().QueryValue(U("SELECT MAX(") + key + U(") FROM ") + table).toLongLong();
    }
    // An order of today with lines (product, class, fabric) and, for the decoration mode, a size row.
    qlonglong Order(const QString& table, const QString& number, const QStringList& products,
                    const QString& productClass = U("床"))
    {
        // Order and lines share one date, customer, warehouse and state, so they stay consistent
        // for the query screen.
        const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
        // Parts orders have their own header and line tables with their own key column; the
        // table's name decides which pair is filled.
        const bool parts = table == U("配件单");
        Db().Execute(U("INSERT INTO ") + table +
                         U(" (日期, 仓库代号, 客户, 单据编号, 完成情况, 名称) VALUES (?, '001', '老李', ?, '未下单', '订单')"),
                     {today, number});
        const qlonglong order = Last(table, parts ? U("配件单编码") : U("生产单编码"));
        for (const QString& p : products)
            Db().Execute(U("INSERT INTO ") + (parts ? U("配件明细 (配件单编码") : U("生产明细 (生产单编码")) +
                             U(", 产品名称, 产品类别, 数量, 面料, 规格, 车间1, 仓库代号, 日期, 完成情况, 客户) "
                               "VALUES (?, ?, ?, 2, '灰布', '2000*1800', '张', '001', ?, '未下单', '老李')"),
                         {order, p, productClass, today});
        return order;
    }
    // The text in a PDF may come back as compatibility forms of the characters; the glyph mapping
    // and NFKC bring them to the plain ones, full-width punctuation to ASCII included. Expected
    // words must be written in that form.
    QString Printed(bool layout = false)
    {
        const QString text =
            TestFiles::FromPdfGlyphs(TestFiles::PdfText(m_pdf, layout)).normalized(QString::NormalizationForm_KC);
        // Deleted after reading, so that a later check for the file can only find a newer print.
        QFile::remove(m_pdf);
        return text;
    }
    // The mode must be set before OnInitDialog. The order is focused before its line; row 0 is the
    // heading, so row 1 is the first entry of both grids. An ASSERT that fails in here leaves only
    // this helper, and the test itself goes on.
    void Open(CProdOrderQueryDlg& dlg, const QString& mode)
    {
        dlg.m_strMode = mode;
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.OnOrderFocus(1, 1);
        dlg.OnLineFocus(1, 1);
    }
    // The code is the order number shown on the forms, while the returned value is the row's own
    // key 编号, which the print functions take. The order date differs from the other dates, so it
    // can be recognised if it is printed by mistake.
    qlonglong PlanRow(const QString& code, const QString& model, const QString& remark)
    {
        Db().Execute(U("INSERT INTO 生产计划单 (下单日期, 生产单编码, 订货单位, 型号, 规格, 数量, 颜色, 技术要求, 订单日期, "
                       "备注, 预交期, 工序1) VALUES ('2024-04-01', ?, '老李', ?, '2000*1800', 2, '红', '加固', "
                       "'2024-03-01', ?, '2024-05-01', '04-03')"),
                     {code.toLongLong(), model, remark});
        return Last(U("生产计划单"), U("编号"));
    }

    QString m_pdf;
    int m_nPreviews = 0, m_nParams = 0;
    // The page of the last preview only; it is overwritten by the next one.
    PREVIEW_PAGE m_preview;
};

} // namespace

TEST_F(FormPrintTest, OrderQueryPrintsEveryForm)
{
    Order(U("生产单"), U("0015"), {U("三人沙发"), U("贵妃椅")});
    CProdOrderQueryDlg dlg;
    Open(dlg, U("生产单"));
    // The heading row and the two products.
    ASSERT_EQ(dlg.m_wndLineGrid->GetRows(), 3);

    dlg.OnPrintSingle();
    EXPECT_EQ(m_nPreviews, 1);
    EXPECT_EQ(m_preview.line[5], U("三人沙发"));
    QString text = Printed();
    // The hyphens on both sides show the header number in the middle of the whole number, as in
    // №:2024-0015-8.
    for (const char* word : {"生产制造单", "三人沙发", "型号", "2000*1800", "-0015-"})
        EXPECT_TRUE(text.contains(U(word))) << word << text.toStdString();
    // Single printing takes only the focused line; the second product comes with the multi print
    // below.
    EXPECT_FALSE(text.contains(U("贵妃椅")));

    dlg.OnPrintMulti();
    EXPECT_TRUE(m_preview.twoLines);
    text = Printed();
    EXPECT_TRUE(text.contains(U("贵妃椅"))) << text.toStdString();

    dlg.OnPrintCertificate();
    // Still one call after three prints: the two sheets go through the preview, and only the
    // certificate asks for its parameters.
    EXPECT_EQ(m_nParams, 1);
    text = Printed();
    EXPECT_TRUE(text.contains(U("三人沙发"))) << text.toStdString();
    EXPECT_TRUE(text.contains(U("02")));
    // The certificate offers margins of 0, and the font heights 50 and 30 set in SetUp are stored
    // with them.
    EXPECT_EQ(m_home.ReadBytes(U("PrintInfo.txt")), QByteArray("0\r\n0\r\n50\r\n50\r\n30\r\n0"));
}

TEST_F(FormPrintTest, PartsAndDecorationOrders)
{
    Order(U("配件单"), U("7"), {U("抽屉面板")});
    CProdOrderQueryDlg parts;
    Open(parts, U("配件单"));
    parts.OnPrintSingle();
    EXPECT_EQ(m_nPreviews, 0); // the parts sheet asks the parameters instead
    EXPECT_EQ(m_nParams, 1);
    const QString text = Printed();
    // The labels are drawn with runs of spaces between their characters, so simplified() reduces
    // each run to one before comparing.
    for (const char* word : {"配件制造单", "抽屉面板", "下 料", "质 检"})
        EXPECT_TRUE(text.simplified().contains(U(word))) << word << text.toStdString();
    parts.OnPrintCertificate(); // nothing in the parts mode
    // Printed() removed the sheet's file above, so a file here could only come from the
    // certificate.
    EXPECT_FALSE(QFile::exists(m_pdf));
    EXPECT_EQ(m_nParams, 1);

    const qlonglong order = Order(U("生产单"), U(""), {U("装修工程")}, U("装修"));
    const qlonglong line = Last(U("生产明细"), U("序号"));
    QImage picture(30, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(m_home.File(U("门.png"))));
    // The first size row has no picture and the second has one, so the image on the list proves
    // that the search goes past the first row.
    Db().Execute(U("INSERT INTO 门窗尺寸 (生产明细序号, 名称, 套线长, 套线数量, 图片文件名) VALUES (?, '卧室门', 900, 1, '')"),
                 {line});
    Db().Execute(U("INSERT INTO 门窗尺寸 (生产明细序号, 名称, 套线长, 套线数量, 图片文件名) VALUES (?, '书房门', 800, 1, ?)"),
                 {line, m_home.File(U("门.png"))});
    Db().Execute(U("UPDATE 生产明细 SET 产品名称='装修工程' WHERE 生产单编码=?"), {order});
    SetPrinterDialogHook([this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdf);
        // A large landscape page leaves room for the wide list; fitting it on A4 has a test of its
        // own.
        printer.setPageSize(QPageSize(QPageSize::A2));
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    CProdOrderQueryDlg deco;
    Open(deco, U("装修单"));
    // The heading and two size rows.
    ASSERT_EQ(deco.m_wndSizeGrid->GetRows(), 3);
    deco.OnPrintSingle();
    ASSERT_TRUE(QFile::exists(m_pdf));
    QProcess images;
    // The images are counted in the file, since the extracted text does not show them. This must
    // run before Printed(), which deletes the file.
    images.start(U("pdfimages"), {U("-list"), m_pdf});
    ASSERT_TRUE(images.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(images.readAllStandardOutput()).count(U("image")), 1); // the second row's door
    const QString list = Printed();
    for (const char* word : {"下料单", "样式", "900", "800"})
        EXPECT_TRUE(list.contains(U(word))) << word << list.toStdString();
    EXPECT_FALSE(list.contains(U("书房门"))); // 名称 (column 5) is not printed
}

TEST_F(FormPrintTest, FormsWiderThanAnA4PageFitOnIt)
{
    // the printer as chosen: A4 portrait
    SetPrinterDialogHook([this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        return true;
    });
    // Reads the page size from the PDF, so it has to be called before Printed(). Without a match
    // it returns an empty size, and the landscape check then fails instead of passing by chance.
    auto pageSize = [this] {
        QProcess info;
        info.start(U("pdfinfo"), {m_pdf});
        EXPECT_TRUE(info.waitForFinished(20000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpressionMatch m = QRegularExpression(U("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(out);
        return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
    };

    // 下料单: the door sizes of every column, the title and the last column on the page
    const qlonglong order = Order(U("生产单"), U(""), {U("装修工程")}, U("装修"));
    const qlonglong line = Last(U("生产明细"), U("序号"));
    Db().Execute(U("INSERT INTO 门窗尺寸 (生产明细序号, 名称, 样式, 套线长, 套线数量, 汇总, 图片文件名) "
                   "VALUES (?, '卧室门', '平开', 900, 1, '900*1', '')"),
                 {line});
    Db().Execute(U("UPDATE 生产明细 SET 产品名称='装修工程' WHERE 生产单编码=?"), {order});
    CProdOrderQueryDlg deco;
    Open(deco, U("装修单"));
    ASSERT_EQ(deco.m_wndSizeGrid->GetRows(), 2);
    deco.OnPrintSingle();
    ASSERT_TRUE(QFile::exists(m_pdf));
    QString text = Printed();
    // The words run from the title to the last column heading; a list cut off at the page's edge
    // would lose the right-hand ones.
    for (const char* word : {"下料单", "样式", "平开", "套线长", "900*1", "汇总", "图片文件名"})
        EXPECT_TRUE(text.contains(U(word))) << word << " " << text.toStdString();

    // the flow cards: both cards and all four tickets of each
    Db().Execute(U("DELETE FROM 生产计划单"));
    const qlonglong plan = PlanRow(U("37"), U("三人沙发"), U(""));
    ASSERT_TRUE(PrintFlowCards(nullptr, Db(), {plan}));
    const QSizeF cardPage = pageSize();
    text = Printed();
    // Two cards with four tickets each give 8. A lower count means that tickets on the right ran
    // off the page.
    EXPECT_EQ(text.count(U("完成时间:")), 8) << text.toStdString();
    EXPECT_EQ(text.count(U("交货日期:05-01")), 8) << text.toStdString();
    // These are the names of the Ostrel cards: this test writes no Info.txt, while
    // PlanRowsSheetAndFlowCards writes one and gets the plain cards.
    for (const char* word : {"木架工艺流程卡", "沙发工艺流程卡", "割海绵", "打底"})
        EXPECT_TRUE(text.contains(U(word))) << word;
    // The hook asked for portrait, so the turn comes from the printing code.
    EXPECT_GT(cardPage.width(), cardPage.height()) << "turned to landscape";
    // The text extraction ends each page with a form feed, so their number is the number of pages.
    EXPECT_EQ(text.count(QChar('\f')), 1);
}

TEST_F(FormPrintTest, AJobThatCannotStartIsReported)
{
    Order(U("生产单"), U(""), {U("三人沙发")});
    CProdOrderQueryDlg dlg;
    Open(dlg, U("生产单"));
    SetPrinterDialogHook([this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist, so the file cannot be opened and the job fails at its start,
        // after the printer was accepted.
        printer.setOutputFileName(m_home.File(U("no/such/folder/form.pdf")));
        return true;
    });
    dlg.OnPrintSingle();
    // Comparing the whole list also rules out a second message for the same failure.
    EXPECT_EQ(m_messages, QStringList{Forms::JobFailedText()});
    // a cancelled printer choice prints nothing and says nothing
    SetPrinterDialogHook([](QPrinter&) { return false; });
    m_messages.clear();
    dlg.OnPrintSingle();
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_FALSE(QFile::exists(m_pdf));
}

TEST_F(FormPrintTest, PlanRowsSheetAndFlowCards)
{
    // The title takes its company name from this line, so it must be in place before the first
    // print.
    m_home.WriteBytes(U("Info.txt"), QByteArray("XX\xbc\xd2\xbe\xdf\xc9\xfa\xb2\xfa\xb9\xdc\xc0\xed\xcf\xb5\xcd\xb3\r\n"));
    const qlonglong a = PlanRow(U("37"), U("三人沙发"), U("加急"));
    const qlonglong b = PlanRow(U("13"), U("贵妃椅"), U(""));
    const qlonglong c = PlanRow(U("14"), U("茶几"), U(""));
    // Looked up by the key 编号 and not by the order number: the row found by a carries 37 in column
    // 3. An unknown key gives an empty result.
    const std::optional<PLAN_ROW> row = PlanRowOf(Db(), a);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[13], U("加急"));
    EXPECT_EQ((*row)[14], U("2024-05-01"));
    EXPECT_EQ((*row)[3], U("37"));
    EXPECT_FALSE(PlanRowOf(Db(), 9999));

    ASSERT_TRUE(PrintPlanSheet(nullptr, Db(), a));
    EXPECT_EQ(m_preview.line[5], U("三人沙发"));
    // The preview has the column order of an order line, so the remark moves from column 13 of the
    // plan row to field 9.
    EXPECT_EQ(m_preview.line[9], U("加急"));
    QString text = Printed(true);
    for (const char* word : {"XX家具生产制造单", "No:", "三人沙发", "加急", "检验"})
        EXPECT_TRUE(text.contains(U(word))) << word << text.toStdString();
    // The order date stands next to the remark in the plan row; its appearance would mean that the
    // columns had slipped by one.
    EXPECT_FALSE(text.contains(U("2024-03-01")));

    // the cards with their tickets are wider than a portrait page at 180 dpi
    SetPrinterDialogHook([this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdf);
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    ASSERT_TRUE(PrintFlowCards(nullptr, Db(), {a}));
    text = Printed(true);
    for (const char* word : {"工艺流程卡1", "工艺流程卡2", "交货日期:2024-05-01", "交货日期:05-01", "04-03"})
        EXPECT_TRUE(text.contains(U(word))) << word << text.toStdString();
    EXPECT_EQ(text.count(QChar('\f')), 1);

    ASSERT_TRUE(PrintFlowCards(nullptr, Db(), {a, b, c}));
    text = Printed();
    EXPECT_EQ(text.count(QChar('\f')), 3);
    EXPECT_TRUE(text.contains(U("茶几")));
    // No rows means no job, and the caller is told by false.
    EXPECT_FALSE(PrintFlowCards(nullptr, std::vector<PLAN_ROW>{}));
}

TEST_F(FormPrintTest, ThePlanScreenPrintsItsRows)
{
    PlanRow(U("37"), U("三人沙发"), U(""));
    PlanRow(U("13"), U("贵妃椅"), U(""));
    PlanRow(U("14"), U("茶几"), U(""));
    // PlanRow dates its rows 2024-04-01; they are moved to today so that the screen lists them
    // when it opens.
    Db().Execute(U("UPDATE 生产计划单 SET 下单日期=?"), {QDate::currentDate().toString(U("yyyy-MM-dd"))});
    CProductionPlanDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    // The heading and three rows.
    ASSERT_EQ(dlg.m_nRows, 4);
    SetPrinterDialogHook([this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdf);
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    });

    // 打印制造单: the focused row, after its preview
    dlg.m_wndGrid->SetFocusCell(2, 2);
    const QString focused = dlg.m_wndGrid->GetCellText(2, 6); // 型号 of the rows, by 生产单编码
    const QString other = dlg.m_wndGrid->GetCellText(1, 6);
    ASSERT_EQ(focused, U("茶几"));

    dlg.OnPrintSheet();
    EXPECT_EQ(m_nPreviews, 1);
    EXPECT_EQ(m_preview.line[2], U("14")) << "the preview's number";
    QString text = Printed();
    EXPECT_TRUE(text.contains(focused)) << text.toStdString();
    EXPECT_FALSE(text.contains(other));
    CRecordingSurface sheet;
    // The sheet is drawn once more from the same grid row on a recording surface, where the number
    // can be compared as one exact text.
    DrawPlanSheet(sheet, PlanSheetOf(PlanRowOfGrid(*dlg.m_wndGrid, 2), QDate::currentDate()));
    EXPECT_TRUE(sheet.Find(U("No:14"))) << "the order number under the grid's title 单号";

    // 打印流程卡: the focused row, then with 全部 a page for every row
    dlg.OnPrintFlowCards();
    text = Printed();
    EXPECT_EQ(text.count(QChar('\f')), 1);
    EXPECT_TRUE(text.contains(focused));
    EXPECT_FALSE(text.contains(other));
    EXPECT_TRUE(text.contains(U("04-03"))) << "the first process's date under its process name: " << text.toStdString();
    dlg.m_bAll = true;
    // Passes the member on to the control, so the screen's 全部 box agrees with m_bAll when the
    // print handler runs.
    dlg.UpdateData(false);
    dlg.OnPrintFlowCards();
    text = Printed();
    EXPECT_EQ(text.count(QChar('\f')), 3);
    for (const char* model : {"三人沙发", "贵妃椅", "茶几"})
        EXPECT_TRUE(text.contains(U(model))) << model;
    // Pins the row that is chosen once all rows have been printed.
    EXPECT_EQ(dlg.m_wndGrid->GetChosenRow(), 1);
}

// Columns are read by their position: two headings are changed to the screen's own titles, and the
// values must still arrive at the same indices.
TEST_F(FormPrintTest, PlanRowsFromTheGridByPosition)
{
    // titled as the plan screen titles its grid: 单号 for 生产单编码, process names for 工序1..7
    CChoiceGridCtrl grid;
    grid.ResizeCols(26);
    grid.ResizeRows(3);
    // Heading and row 1 are filled from column 1 on; row 2 stays blank.
    for (int c = 1; c < 26; ++c) {
        grid.SetCellText(0, c, U("字段%1").arg(c));
        grid.SetCellText(1, c, U("值%1").arg(c));
    }
    grid.SetCellText(0, 3, U("单号"));
    grid.SetCellText(0, 16, U("裁剪"));
    grid.SetCellText(1, 3, U("12"));
    grid.SetCellText(1, 13, U("加急"));
    grid.SetCellText(1, 16, U("04-03"));
    const PLAN_ROW row = PlanRowOfGrid(grid, 1);
    EXPECT_EQ(row[3], U("12"));
    EXPECT_EQ(row[13], U("加急"));
    EXPECT_EQ(row[16], U("04-03"));
    EXPECT_EQ(row[25], U("值25"));
    // A blank row still counts: of the three grid rows only the heading is left out.
    EXPECT_EQ(PlanRowsOfGrid(grid).size(), 2u);
    EXPECT_EQ(PreviewFieldsOfPlanRow(row)[2], U("12"));
    EXPECT_EQ(PreviewFieldsOfPlanRow(row)[9], U("加急"));
    // Rows run from 0 to 2, so 3 lies outside and gives an empty plan row.
    EXPECT_EQ(PlanRowOfGrid(grid, 3), PLAN_ROW{}) << "past the last row";
}

TEST_F(FormPrintTest, PreviewPaintsTheLine)
{
    CChoiceGridCtrl grid;
    grid.ResizeCols(35);
    grid.ResizeRows(3);
    for (int r = 1; r < 3; ++r) {
        grid.SetCellText(r, 2, U("8"));
        grid.SetCellText(r, 5, U("三人沙发"));
        grid.SetCellText(r, 7, QString::number(r));
        grid.SetCellText(r, 10, U("规格") + QString::number(r));
    }
    CPrintPreviewDlg dlg;
    dlg.m_pGrid = &grid;
    dlg.m_nRow = 1;
    // An identity map: each field of the page is read from the grid column of the same number, so
    // column 10 is the size and 7 the quantity.
    for (int k = 0; k < 39; ++k)
        dlg.m_nColumnMap[size_t(k)] = k;
    dlg.m_strCustomer = U("老李");
    dlg.m_strNoSuffix = U("15");
    dlg.m_bTwoLines = true;
    const PREVIEW_PAGE page = dlg.Page();
    // With m_bTwoLines set, the second line is the grid row after m_nRow, here row 2.
    EXPECT_EQ(page.nextSize, U("规格2"));
    EXPECT_EQ(page.nextQuantity, U("2"));

    // The preview has a layout of its own, with rows 20 apart instead of the printed sheet's 50.
    CRecordingSurface s(96);
    DrawPreviewPage(s, page);
    const struct {
        const char* text;
        int x, y;
    } at[] = {{"生产制造单", 180, 10}, {"客户:老李", 10, 30}, {"No:8-15", 500, 30}, {"三人沙发", 70, 50},
              {"规格2", 270, 70},     {"工序5", 501, 170}};
    for (const auto& a : at) {
        const CRecordingSurface::Item* i = s.Find(U(a.text));
        // Stops the test for a missing text, because the next line reads through the pointer.
        ASSERT_NE(i, nullptr) << a.text;
        EXPECT_EQ(QPoint(i->x, i->y), QPoint(a.x, a.y)) << a.text;
    }
    EXPECT_TRUE(s.HasLine(180, 27, 375, 27));
    EXPECT_FALSE(dlg.RenderPage().isNull());

    // The part on screen runs only when this variable names a file for the screenshot; otherwise
    // the test ends here with its checks done.
    const QString png = QString::fromLocal8Bit(qgetenv("VENDARON_PREVIEW_SHOT"));
    if (png.isEmpty())
        return;
    dlg.show();
    // The window paints only while events are processed, so the loop runs for 400 ms before the
    // grab.
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    // the page drawn: the client area's widget shows the form's texts and lines
    const QImage shot = dlg.grab().toImage();
    const QWidget* client = nullptr;
    // The page is taken to be the direct child widget with the largest area; with equal areas the
    // first one found stays.
    for (const QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!client || w->width() * w->height() > client->width() * client->height())
            client = w;
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(OnScreen::ShowsSomething(shot, OnScreen::AreaOf(&dlg, client), 0.01));
    EXPECT_TRUE(shot.save(png));
}

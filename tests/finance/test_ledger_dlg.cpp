// The cash book and the one-table editor as windows: opening with and without the right,
// today's view, the bill lines through the queued call, 打印表 to PDF, the widths files, the
// workbook, the entries not offered yet, and the editor's buttons.
#include "LedgerFixture.h"
#include "support/PrintIntoPdf.h"
#include "support/PdfText.h"

#include "common/DetailListDlg.h"
#include "common/PieChartCtrl.h"
#include "common/Placeholder.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/Spreadsheet.h"
#include "core/Rights.h"
#include "finance/AddIncomeDlg.h"
#include "finance/FinanceLedgerDlg.h"
#include "finance/SimpleTableDlg.h"
#include "support/OnScreen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QThread>

namespace {

QString s_exportPath;
QString s_importPath;

class LedgerDlgTest : public LedgerFixture {
protected:
    void SetUp() override
    {
        LedgerFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        g_nLastDetailRow = 0;
        for (int i = 0; i < 5; ++i)
            theApp.m_strBankName[i] = QStringList{U("工行"), U("农行"), U("信用卡"), U("建行"), U("中行")}[i];
        CFinanceLedgerDlg::s_pfnRunModal = [this](QDialog& dlg) {
            if (auto* d = qobject_cast<CDetailListDlg*>(&dlg))
                m_ran << QString::number(d->m_nMode) + U(":") + d->m_strCode;
            if (auto* t = qobject_cast<CSimpleTableDlg*>(&dlg))
                m_ran << t->m_strTable;
            return int(IDOK);
        };
    }
    void TearDown() override
    {
        CFinanceLedgerDlg::s_pfnRunModal = {};
        CFinanceLedgerDlg::s_pfnChooseFile = nullptr;
        CSimpleTableDlg::s_pfnChooseExport = nullptr;
        CSimpleTableDlg::s_pfnChooseImport = nullptr;
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        LedgerFixture::TearDown();
    }
    std::unique_ptr<CFinanceLedgerDlg> Open()
    {
        auto dlg = std::make_unique<CFinanceLedgerDlg>();
        dlg->OnInitDialog();
        return dlg;
    }
    QString Today(const char* time) { return QDate::currentDate().toString(U("yyyy-MM-dd ")) + U(time); }
    QStringList m_ran;
};

TEST_F(LedgerDlgTest, OpensOnTodayWithBalancesAndPie)
{
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=1000, 债权=500, 债务=-500 WHERE 收支类别='合计项'"));
    const QByteArray d1 = Today("08:00:00").toUtf8(), d2 = Today("09:00:00").toUtf8();
    Add({.date = d1.constData(), .name = "货款", .in = 100, .cash = 100});
    Add({.date = d2.constData(), .category = "支出", .name = "电费", .out = 20, .cash = 70});
    Add({.date = "2001-01-01 08:00:00", .name = "旧", .in = 1});
    auto dlg = Open();
    EXPECT_EQ(dlg->m_nRows, 3);
    EXPECT_EQ(dlg->m_dIncome, 100);
    EXPECT_EQ(dlg->m_dExpense, 20);
    EXPECT_EQ(dlg->m_wndGrid.GetCellBkColor(2, 8), QColor(255, 0, 0));
    EXPECT_EQ(dlg->m_wndGrid.GetCellText(0, 10), U("工行")); // 活期 under its display name
    EXPECT_EQ(dlg->m_wndGrid.GetCellText(1, 2), QDate::currentDate().toString(U("yyyy-MM-dd")));
    EXPECT_TRUE(dlg->m_wndPieChart->isVisibleTo(dlg.get()));
    EXPECT_EQ(dlg->m_wndPieChart->Pieces().size(), 3);
    EXPECT_EQ(qobject_cast<QLabel*>(FindDlgItem(dlg.get(), 1288))->text(), U("净资产1000"));
    EXPECT_EQ(qobject_cast<QLabel*>(FindDlgItem(dlg.get(), 1222))->text(), U("工行"));
    // today's 月报表 row was written
    const int day = QDate::currentDate().day();
    EXPECT_DOUBLE_EQ(Value(U("SELECT 收入 FROM 月报表 ORDER BY 编号 LIMIT 1 OFFSET %1").arg(day)).toDouble(), 100);
    EXPECT_EQ(Value(U("SELECT 备注 FROM 月报表 ORDER BY 编号 LIMIT 1 OFFSET %1").arg(day)).toString(), U("支出:电费"));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
}

// A bank name that looks like markup (a name from the shared bank file) is shown as it is
// written: the labels of the ledger show data as plain text.
TEST_F(LedgerDlgTest, BankNamesShowAsWrittenNeverAsMarkup)
{
    theApp.m_strBankName[0] = U("<b>x</b>");
    theApp.m_strBankName[3] = U("<font color=red>建行</font>");
    auto dlg = Open();
    for (const auto& [id, name] : {std::pair{1222, theApp.m_strBankName[0]}, std::pair{1225, theApp.m_strBankName[3]}}) {
        auto* label = qobject_cast<QLabel*>(FindDlgItem(dlg.get(), id));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), name);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // the whole text takes its room, tags included (markup would show only "x" or "建行")
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(name)) << name.toStdString();
    }
}

// The 日期 column holds a whole date in the font used, also when the widths file keeps a
// narrower width.
TEST_F(LedgerDlgTest, TheDateColumnHoldsAWholeDateInTheFontUsed)
{
    const QFont old = QApplication::font();
    QFont big = old;
    big.setPixelSize(20);
    QApplication::setFont(big);
    Add({.date = "2026-12-14 08:00:00", .name = "货款", .in = 100, .cash = 100});
    auto dlg = Open();
    QApplication::setFont(old);
    int date = -1;
    for (int c = 1; c < dlg->m_wndGrid.GetCols(); ++c)
        if (dlg->m_wndGrid.GetCellText(0, c) == U("日期"))
            date = c;
    ASSERT_GT(date, 0);
    const QFontMetrics fm = dlg->m_wndGrid.fontMetrics();
    EXPECT_GE(dlg->m_wndGrid.GetColPixels(date), fm.horizontalAdvance(U("2026-12-14")) + 8);
    // a width kept in the file is widened to the date too
    QStringList widths;
    for (int c = 0; c < dlg->m_wndGrid.GetCols(); ++c)
        widths << QString::number(c == date ? 40 : dlg->m_wndGrid.GetColPixels(c));
    m_home.WriteBytes(U("收支明细列表宽.txt"), widths.join(U("\r\n")).toUtf8());
    QApplication::setFont(big);
    auto again = Open();
    QApplication::setFont(old);
    EXPECT_GE(again->m_wndGrid.GetColPixels(date), fm.horizontalAdvance(U("2026-12-14")) + 8);
}

TEST_F(LedgerDlgTest, WithoutTheRightItClosesAndWritesNothing)
{
    g_nRights = RIGHT_SALES;
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=1.234 WHERE 收支类别='合计项'"));
    CFinanceLedgerDlg dlg;
    EXPECT_EQ(dlg.exec(), int(IDCANCEL));
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    EXPECT_DOUBLE_EQ(Value(U("SELECT 现金 FROM 收支明细表0")).toDouble(), 1.234);
    g_nRights = RIGHT_FINANCE;
    auto dlg2 = Open();
    EXPECT_TRUE(dlg2->Button(1013)->isHidden());
    EXPECT_TRUE(dlg2->Button(1086)->isHidden());
}

TEST_F(LedgerDlgTest, BillLinesOpenOnceThroughTheQueuedCall)
{
    const QByteArray d = Today("08:00:00").toUtf8();
    Add({.date = d.constData(), .name = "进货单[123]现金支付", .out = 5});
    Add({.date = d.constData(), .name = "销售单[7]", .in = 5});
    Add({.date = d.constData(), .name = "进货单[12", .in = 5});
    {
        auto dlg = Open();
        dlg->OnGridFocusChange(1, 4);
        QCoreApplication::processEvents();
        dlg->OnGridFocusChange(1, 5);
        dlg->OnGridFocusChange(1, 4);
        QCoreApplication::processEvents();
        dlg->OnGridFocusChange(2, 4);
        QCoreApplication::processEvents();
        dlg->OnGridFocusChange(3, 4);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_ran, (QStringList{U("2:123"), U("3:7")}));
    }
    auto again = Open();
    again->OnGridFocusChange(3, 4); // the same row as last time, after reopening
    QCoreApplication::processEvents();
    EXPECT_EQ(m_ran.size(), 2);
    again->OnGridFocusChange(1, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_ran.last(), U("2:123"));
}

TEST_F(LedgerDlgTest, PrintsTheListWithTheCompanyTitle)
{
    m_home.WriteBytes(U("Info.txt"), QByteArray("XX\xb9\xab\xcb\xbe\xbd\xf8\xcf\xfa\xb4\xe6\xb9\xdc\xc0\xed\xcf\xb5\xcd\xb3\r\n"));
    auto empty = Open();
    empty->OnPrintList();
    EXPECT_EQ(m_messages.value(0), U("表中无内容可打印！"));

    const QByteArray d = Today("08:00:00").toUtf8();
    Add({.date = d.constData(), .name = "货款", .in = 100, .cash = 100});
    auto dlg = Open();
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    const QString pdf = m_home.File(U("list.pdf"));
    PrintIntoPdf(pdf);
    dlg->OnPrintList();
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = TestFiles::PdfText(pdf).normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(text.contains(U("XX公司收支明细表"))) << text.toStdString();
    EXPECT_TRUE(text.contains(U("收: 100.00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(U("余: 100.00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(U("现金:"))) << text.toStdString();
    // the print widths file was made, one "%d\r\n" per column
    const QByteArray widths = m_home.ReadBytes(U("打印收支列表宽.txt"));
    EXPECT_EQ(widths.count("\r\n"), dlg->m_nFields + 1);
    dlg->OnCancel();
    EXPECT_EQ(m_home.ReadBytes(U("收支明细列表宽.txt")).count("\r\n"), dlg->m_nFields + 1);
}

TEST_F(LedgerDlgTest, WorkbookUsesTheDisplayNamesOfTheShownColumns)
{
    const QByteArray d = Today("08:00:00").toUtf8();
    Add({.date = d.constData(), .name = "00123", .in = 100, .cash = 100});
    auto dlg = Open();
    s_exportPath = m_home.File(U("ledger.xlsx"));
    CFinanceLedgerDlg::s_pfnChooseFile = [] { return s_exportPath; };
    dlg->OnExcel();
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(s_exportPath, book));
    const CSheet& s = book.sheets.first();
    EXPECT_EQ(CellText(s.Cell(0, 0)), U("日期")); // 收支编码 is hidden
    QStringList titles;
    for (int c = 0; c < s.rows[0].size(); ++c)
        titles << CellText(s.Cell(0, c));
    EXPECT_TRUE(titles.contains(U("工行")));
    EXPECT_FALSE(titles.contains(U("活期")));
    EXPECT_EQ(s.Cell(1, 2), QVariant(U("00123")));
}

TEST_F(LedgerDlgTest, EntriesRunTheirScreensAndRefreshTheBoxes)
{
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=1000, 活期=200 WHERE 收支类别='合计项'"));
    auto dlg = Open();
    int modes = 0;
    CAddIncomeDlg::SetModalHook([&modes](CAddIncomeDlg& d) {
        modes = modes * 10 + d.m_nMode + 1;
        return int(IDCANCEL);
    });
    dlg->Button(1)->click();
    dlg->Button(3)->click();
    EXPECT_EQ(modes, 12); // 增加收支 the entry, 存取款/转帐 the transfer
    EXPECT_EQ(dlg->m_nEntryMode, 0);
    CAddIncomeDlg::SetModalHook({});

    // 手动修改 from the typed boxes: the totals row takes them, the boxes and the view follow
    qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1085))->setText(U("900"));
    m_nAnswer = IDYES;
    dlg->Button(1086)->click();
    EXPECT_DOUBLE_EQ(Value(U("SELECT 现金 FROM 收支明细表0")).toDouble(), 900);
    EXPECT_EQ(dlg->m_dNetAssets, 1100);
    EXPECT_EQ(dlg->m_nRows, 2); // the 手动修改 row of today
    // 打印单 prints the voucher of the selected row (here the printer choice is cancelled)
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDCANCEL); });
    int printers = 0;
    SetPrinterDialogHook([&printers](QPrinter&) { return ++printers, false; });
    const int shown = int(m_messages.size());
    dlg->Button(9)->click();
    EXPECT_EQ(printers, 1);
    EXPECT_EQ(int(m_messages.size()), shown);
    m_ran.clear();
    dlg->OnSharedCost();
    dlg->OnMonthReport();
    dlg->OnYearReport();
    EXPECT_EQ(m_ran, (QStringList{U("月支出"), U("月报表"), U("年报表")}));
}

TEST_F(LedgerDlgTest, QueryDeleteAndSaveFromTheScreen)
{
    const QByteArray d = Today("08:30:00").toUtf8();
    Add({.date = d.constData(), .name = "工行利息", .in = 5});
    const qlonglong b = Add({.date = d.constData(), .name = "房租", .out = 9});
    auto dlg = Open();
    dlg->m_wndGrid.SetCellText(2, 15, U("新备注"));
    dlg->OnSave();
    EXPECT_EQ(Field(b, "备注").toString(), U("新备注"));
    EXPECT_EQ(Field(b, "日期").toString(), QString::fromUtf8(d));

    qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1098))->setText(U("工行，利息"));
    dlg->OnQuery();
    dlg->FinishQuery();
    EXPECT_EQ(dlg->m_nRows, 2);
    EXPECT_FALSE(dlg->Button(1002)->isEnabled());

    qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1098))->setText(QString());
    dlg->OnQuery();
    dlg->FinishQuery();
    EXPECT_EQ(dlg->m_nRows, 3);
    m_nAnswer = IDYES;
    dlg->m_wndGrid.SetFocusCell(2, 3);
    dlg->OnDelete();
    EXPECT_EQ(dlg->m_nRows, 2);
    EXPECT_TRUE(Field(b, "收支名称").isNull());
}

// After 保存 the view is read again beside the window: the grid keeps the saved texts, with
// 删除 and 保存 waiting, until the rows as stored are there.
TEST_F(LedgerDlgTest, SaveReadsTheViewAgainBesideTheWindow)
{
    const QByteArray d = Today("08:30:00").toUtf8();
    const qlonglong a = Add({.date = d.constData(), .name = "工行利息", .in = 5});
    const qlonglong b = Add({.date = d.constData(), .name = "房租", .out = 9});
    auto dlg = Open();
    ASSERT_EQ(dlg->m_nRows, 3);
    dlg->m_wndGrid.SetFocusCell(1, 3);
    ASSERT_TRUE(dlg->Button(1013)->isEnabled());
    // another workstation renames the first row meanwhile: nothing was typed into it here
    Db().Execute(U("UPDATE 收支明细表 SET 收支名称='别处改的' WHERE 收支编码=?"), {a});
    dlg->m_wndGrid.SetCellText(2, 15, U("新备注"));
    dlg->OnSave();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    EXPECT_EQ(Field(b, "备注").toString(), U("新备注"));
    EXPECT_EQ(Field(a, "收支名称").toString(), U("别处改的"));
    ASSERT_TRUE(dlg->IsQuerying()) << "a file or a server is read beside the window";
    EXPECT_FALSE(dlg->Button(1002)->isEnabled());
    EXPECT_FALSE(dlg->Button(1013)->isEnabled());
    EXPECT_EQ(dlg->m_wndGrid.GetCellText(2, 15), U("新备注"));
    dlg->FinishQuery();
    EXPECT_FALSE(dlg->IsQuerying());
    EXPECT_EQ(dlg->m_nRows, 3);
    EXPECT_EQ(dlg->m_wndGrid.GetCellText(1, 4), U("别处改的"));
    EXPECT_EQ(dlg->m_wndGrid.GetCellText(2, 15), U("新备注"));
    EXPECT_FALSE(dlg->m_wndGrid.RowHasOwnTexts(2));
    EXPECT_TRUE(dlg->Button(1002)->isEnabled());
    EXPECT_TRUE(dlg->Button(1013)->isEnabled());
    // a second save of the same cell passes: the view holds what was stored
    dlg->m_wndGrid.SetCellText(2, 15, U("再改"));
    dlg->OnSave();
    dlg->FinishQuery();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    EXPECT_EQ(Field(b, "备注").toString(), U("再改"));
}

// 查询 reads its rows beside the window: the grid keeps the rows shown (with 删除 and 保存
// waiting) until the rows are there, the window's event loop shows them, and a view chosen
// meanwhile gives the read up.
TEST_F(LedgerDlgTest, QueryReadsBesideTheWindow)
{
    const QByteArray d = Today("08:30:00").toUtf8();
    Add({.date = d.constData(), .name = "工行利息", .in = 5});
    Add({.date = d.constData(), .name = "房租", .out = 9});
    for (int i = 0; i < 50; ++i)
        Add({.date = "2001-01-01 08:00:00", .name = "旧", .in = 1});
    auto dlg = Open();
    ASSERT_EQ(dlg->m_nRows, 3);
    ASSERT_TRUE(dlg->Button(1002)->isEnabled());
    dlg->OnQuery();
    ASSERT_TRUE(dlg->IsQuerying()) << "a file or a server is read beside the window";
    EXPECT_FALSE(dlg->Button(1002)->isEnabled());
    EXPECT_EQ(dlg->m_nRows, 3); // today's rows until the journal is there
    EXPECT_EQ(dlg->m_wndGrid.GetCellText(1, 4), U("工行利息"));
    for (int i = 0; i < 2000 && dlg->IsQuerying(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    ASSERT_FALSE(dlg->IsQuerying());
    EXPECT_EQ(dlg->m_nRows, 53);
    EXPECT_EQ(dlg->m_dIncome, 55);
    EXPECT_EQ(dlg->m_dExpense, 9);
    EXPECT_TRUE(dlg->Button(1002)->isEnabled());

    // words: the filtered view's rules once the rows are there
    qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1098))->setText(U("旧"));
    dlg->OnQuery();
    dlg->FinishQuery();
    EXPECT_EQ(dlg->m_nRows, 51);
    EXPECT_FALSE(dlg->Button(1002)->isEnabled());

    // 今天 while the journal is read: the read is given up, today's view stays
    qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1098))->setText(QString());
    dlg->OnQuery();
    dlg->OnToday();
    EXPECT_FALSE(dlg->IsQuerying());
    EXPECT_EQ(dlg->m_nRows, 3);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(dlg->m_nRows, 3);
}

// 今天 (also the one after every posting) empties the query box: the next 查询 lists the
// whole journal instead of filtering by the old text.
TEST_F(LedgerDlgTest, TodayEmptiesTheQueryBox)
{
    const QByteArray d = Today("08:30:00").toUtf8();
    Add({.date = d.constData(), .name = "工行利息", .in = 5});
    Add({.date = d.constData(), .name = "房租", .out = 9});
    Add({.date = "2001-01-01 08:00:00", .name = "旧", .in = 1});
    auto dlg = Open();
    auto* query = qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1098));
    query->setText(U("房租"));
    dlg->OnQuery();
    dlg->FinishQuery();
    ASSERT_EQ(dlg->m_nRows, 2);
    dlg->Button(6)->click(); // 今天
    EXPECT_EQ(query->text(), QString());
    EXPECT_EQ(dlg->m_strQuery, QString());
    dlg->Button(5)->click(); // 查询
    dlg->FinishQuery();
    EXPECT_EQ(dlg->m_nRows, 4);
    EXPECT_EQ(dlg->m_dIncome, 6);
}

// A balance typed and not corrected is not kept by a refresh; 手动修改 compares the typed
// cash with the cash stored, so a correction after a refresh records its change.
TEST_F(LedgerDlgTest, ARefreshShowsTheStoredBalancesAndTheCorrectionComparesWithThem)
{
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=1000, 活期=200, 信用卡=4, 银行1=50, 银行2=600 "
                   "WHERE 收支类别='合计项'"));
    auto dlg = Open();
    auto* cash = qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1085));
    EXPECT_EQ(dlg->m_dNetAssets, 1854);
    cash->setText(U("1500"));
    dlg->Button(6)->click(); // 今天
    EXPECT_EQ(cash->text(), U("1000"));
    EXPECT_EQ(dlg->m_dCash, 1000);
    m_nAnswer = IDYES;
    dlg->Button(1086)->click(); // 手动修改 with the stored balances shown: nothing to record
    EXPECT_EQ(Value(U("SELECT 现金 FROM 收支明细表0")).toDouble(), 1000);
    EXPECT_EQ(Value(U("SELECT COUNT(*) FROM 收支明细表 WHERE 收支类别='手动修改'")).toInt(), 0);

    // another workstation posts 100 into the cash; this screen still shows 1000
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=1100 WHERE 收支类别='合计项'"));
    cash->setText(U("1500"));
    dlg->Button(1086)->click();
    EXPECT_EQ(Value(U("SELECT 现金 FROM 收支明细表0")).toDouble(), 1500);
    EXPECT_EQ(Value(U("SELECT 收支名称 FROM 收支明细表 WHERE 收支类别='手动修改'")).toString(),
              U("现金从1100.00变为1500.00"));
    EXPECT_EQ(dlg->m_dNetAssets, 1500 + 200 + 4 + 50 + 600); // 银行2 included
    EXPECT_EQ(Value(U("SELECT 净资产 FROM 收支明细表0")).toDouble(), 2354);
    EXPECT_EQ(cash->text(), U("1500"));
}

class SimpleTableDlgTest : public LedgerDlgTest {};

TEST_F(SimpleTableDlgTest, FixedAssetsWithoutTheRightIsViewOnly)
{
    g_nRights = RIGHT_SALES;
    Db().Execute(U("INSERT INTO 固定资产 (物品名称, 金额, 现价) VALUES ('车', 100, 80)"));
    CSimpleTableDlg dlg;
    dlg.m_strTable = U("固定资产");
    ASSERT_TRUE(dlg.OnInitDialog());
    for (int id : {1012, 1013, 1, 1036, 1037})
        EXPECT_TRUE(dlg.Button(id)->isHidden()) << id;
    EXPECT_DOUBLE_EQ(dlg.m_dRepairCost, 100);
    EXPECT_DOUBLE_EQ(dlg.m_dCharge, 80);
    dlg.m_wndGrid.SetCellText(1, 3, U("船"));
    dlg.OnOK();
    dlg.OnAdd();
    EXPECT_EQ(m_messages, (QStringList{U("无此操作权限!"), U("无此操作权限!")}));
    EXPECT_EQ(Value(U("SELECT 物品名称 FROM 固定资产")).toString(), U("车"));
    EXPECT_EQ(dlg.m_nRows, 2);
}

TEST_F(SimpleTableDlgTest, EditorAddsDeletesSavesAndImports)
{
    CSimpleTableDlg dlg;
    dlg.m_strTable = U("月支出");
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_FALSE(FindDlgItem(&dlg, 1009)->isHidden());
    dlg.OnDelete();
    dlg.m_wndGrid.SetFocusCell(1, 2);
    dlg.OnDelete();
    EXPECT_EQ(m_messages, (QStringList{U("请选择要删除的行！"), U("月支出第一行是合计项，不能删除！")}));
    dlg.OnAdd();
    dlg.m_wndGrid.SetCellText(2, 2, U("房租"));
    dlg.m_wndGrid.SetCellText(2, 4, U("1000"));
    dlg.OnOK();
    EXPECT_EQ(dlg.m_nRows, 3);
    EXPECT_DOUBLE_EQ(Value(U("SELECT \"1月\" FROM 月支出 WHERE 编号=1")).toDouble(), 1000);

    // import through a workbook written by the export
    s_exportPath = m_home.File(U("m.xlsx"));
    CSimpleTableDlg::s_pfnChooseExport = [] { return s_exportPath; };
    dlg.m_wndGrid.SetCellText(2, 2, U("房租2"));
    dlg.OnExportExcel();
    s_importPath = s_exportPath;
    CSimpleTableDlg::s_pfnChooseImport = [] { return s_importPath; };
    dlg.OnImportExcel();
    EXPECT_EQ(Value(U("SELECT 支出名称 FROM 月支出 WHERE 编号=2")).toString(), U("房租2"));
    const SimpleTable::Table t = SimpleTable::Load(Db(), U("月支出"));
    ASSERT_EQ(dlg.m_nRows, t.rows.size() + 1);
    for (int r = 0; r < t.rows.size(); ++r)
        for (int c = 1; c < t.rows[r].size(); ++c)
            EXPECT_EQ(dlg.m_wndGrid.GetCellText(r + 1, c), t.rows[r][c]) << r << "," << c;
}

} // namespace

// A picture of the cash book on a small fixture (display names as labels, the pie, one red
// cash cell). Disabled in the normal run; run it under a virtual X server with
// VENDARON_SCREENSHOT naming the picture file.
TEST_F(LedgerDlgTest, DISABLED_SavesAPictureOfTheLedger)
{
    const QString path = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(path.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=1000, 活期=3000, 定期=500, 债权=800, 债务=-600 WHERE 收支类别='合计项'"));
    const QByteArray d[] = {Today("08:10:00").toUtf8(), Today("09:20:00").toUtf8(), Today("10:30:00").toUtf8(),
                            Today("11:40:00").toUtf8()};
    Add({.date = d[0].constData(), .name = "销售单[7]", .in = 600, .cash = 600});
    Add({.date = d[1].constData(), .category = "支出", .name = "支出房租", .out = 200, .cash = 400});
    Add({.date = d[2].constData(), .category = "支出", .name = "电费", .out = 50, .cash = 330}); // 20 short
    Add({.date = d[3].constData(), .category = "存款", .name = "存入工行", .cash = 230, .demand = 100});
    auto dlg = Open();
    dlg->resize(1180, 520);
    dlg->show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    {
        const QImage shot = dlg->grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, dlg.get())) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(path));
    }
}

namespace {

TEST_F(SimpleTableDlgTest, AfterSalesStatisticsShowTheTotalsAndThePeriodsRecords)
{
    const int year = QDate::currentDate().year();
    for (const auto& [month, quantity] : {std::pair{3, 2.0}, std::pair{4, 1.0}})
        Db().Execute(U("INSERT INTO 售后登计表 (接单日期, 数量, 责任部门, 质保期内) VALUES (?, ?, '木工', '是')"),
                     {QDateTime(QDate(year, month, 5), QTime(9, 0)), quantity});
    CSimpleTableDlg dlg;
    dlg.m_strTable = U("售后登计表");
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.m_nRows, 3);
    qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1130))->setText(U("3"));
    dlg.OnStatistics();
    EXPECT_EQ(dlg.m_nTotalCount, 2);
    EXPECT_EQ(qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1247))->text(), U("2"));
    EXPECT_EQ(dlg.m_nRows, 2); // the March record only
    qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1130))->setText(U("13"));
    dlg.OnStatistics();
    EXPECT_EQ(m_messages.size(), 1);
}

} // namespace

// 打印表 pressed while 查询 reads the journal beside the window prints the rows shown at the
// press (today's), though the window shows the journal meanwhile, and says that they are the
// earlier query's.
TEST_F(LedgerDlgTest, AListPrintedWhileTheJournalIsReadIsTheOneShown)
{
    std::vector<QByteArray> names;
    const QByteArray d = Today("08:30:00").toUtf8();
    for (int i = 1; i <= 300; ++i) {
        names.push_back(QStringLiteral("今天%1").arg(i).toUtf8());
        Add({.date = d.constData(), .name = names.back().constData(), .in = 1});
        Add({.date = "2001-01-01 08:00:00", .name = "从前", .in = 1});
    }
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    const QString pdf = m_home.File(U("list.pdf"));
    PrintIntoPdf(pdf);
    int met = 0; // prints during which the grid was filled anew
    for (int attempt = 0; attempt < 5 && met < 2; ++attempt) {
        auto dlg = Open();
        ASSERT_EQ(dlg->m_nRows, 301);
        dlg->OnQuery();
        ASSERT_TRUE(dlg->IsQuerying()) << "a file or a server is read beside the window";
        m_messages.clear();
        QFile::remove(pdf);
        g_hPrintDC.reset();
        dlg->OnPrintList();
        if (!dlg->IsQuerying())
            ++met;
        EXPECT_EQ(m_messages, QStringList{U("打印的是上一次查询的300行：新的查询还在读取，它的行没有打印。")});
        const QString text = TestFiles::PdfText(pdf);
        EXPECT_TRUE(text.contains(U("今天300"))) << attempt;
        EXPECT_FALSE(text.contains(U("从前"))) << attempt;
        dlg->FinishQuery();
        EXPECT_EQ(dlg->m_nRows, 601);
    }
    EXPECT_GE(met, 1) << "the grid was not filled anew during a print";
}

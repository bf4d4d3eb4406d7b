/*
 * Builds the main window around a splitter, with the outlook-style bar in the left column and the
 * view in the right one, and carries out its commands. One static table feeds both the menu and
 * OnCommand, and the toolbar reaches the same handlers through OnCommand by id. Captions clicked
 * in the bar or the view go to OpenScreen, while most business commands go through RunScreen; both
 * narrow the bar while a screen runs and restore it afterwards. Dialogs run through a replaceable
 * runner. The window reads the rights word and the operator's files while it is built, so the
 * login has to be finished first.
 */
#include "app/MainFrame.h"

#include "admin/AdminCommands.h"
#include "app/AboutDlg.h"
#include "app/ChangePasswordDlg.h"
#include "app/ChatDlg.h"
#include "app/CompanyInfoDlg.h"
#include "app/Dispatcher.h"
#include "app/NetworkSetupDlg.h"
#include "app/OutbarCtrl.h"
#include "app/ProgStatusBar.h"
#include "app/RightsDlg.h"
#include "app/VendaronView.h"
#include "common/CommandGuard.h"
#include "common/FontFileStyle.h"
#include "core/FreeMemory.h"
#include "core/Manual.h"
#include "core/MessageBox.h"
#include "core/OperatorFiles.h"
#include "core/OutbarLayout.h"
#include "core/Progress.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "core/WindowTitle.h"
#include "common/FlatSplitterWnd.h"
#include "db/DbErrors.h"
#include "common/PrintFiles.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "finance/FinanceLedgerDlg.h"
#include "finance/SimpleTableDlg.h"
#include "masterdata/BasicDataDlg.h"
#include "masterdata/ProductCatalogDlg.h"
#include "purchasing/PurchaseDlg.h"
#include "sales/SalesDlg.h"
#include "settlement/OrderQueryDlg.h"
#include "settlement/SlipQueryDlg.h"
#include "stock/StockDlg.h"


#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDialog>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// One row of the menu. A row with a menu name but id 0 is a separator and has neither caption nor
// handler.
struct MenuEntry {
    const char* menu; // null: a top-level command
    const char* caption;
    int id;           // 0: separator
    void (CMainFrame::*handler)();
};

// The order here is the order on screen: a menu appears in the bar where its first row stands, and
// rows with a null menu become commands directly in the bar. OnCommand searches the same table, so
// an id should appear once; with a duplicate it would run the first row.
const MenuEntry kMenu[] = {
    {"系统", "设置公司", ID_COMPANY_INFO, &CMainFrame::OnCompanyInfo},
    {"系统", "设置权限", ID_USER_RIGHTS, &CMainFrame::OnUserRights},
    {"系统", "修改密码", ID_CHANGE_PASSWORD, &CMainFrame::OnChangePassword},
    {"系统", "设置网络", ID_NETWORK_SETUP, &CMainFrame::OnNetworkSetup},
    {"系统", nullptr, 0, nullptr},
    {"系统", "产品管理", ID_PRODUCTS, &CMainFrame::OnProducts},
    {"系统", "商家管理", ID_SUPPLIERS, &CMainFrame::OnSuppliers},
    {"系统", "客户管理", ID_CUSTOMERS, &CMainFrame::OnCustomers},
    {"系统", "员工管理", ID_EMPLOYEES, &CMainFrame::OnEmployees},
    {"系统", nullptr, 0, nullptr},
    {"系统", "数据压缩", ID_COMPACT, &CMainFrame::OnCompact},
    {"系统", "数据备份", ID_BACKUP, &CMainFrame::OnBackup},
    {"系统", "数据恢复", ID_RESTORE, &CMainFrame::OnRestore},
    {"系统", "数据清零", ID_CLEAR_DATA, &CMainFrame::OnClearData},
    {"系统", nullptr, 0, nullptr},
    {"系统", "设置字体", ID_TITLE_FONT, &CMainFrame::OnTitleFont},
    {"系统", "设置字体2", ID_BUTTON_FONT, &CMainFrame::OnButtonFont},
    {"系统", "默认打印机", ID_DEFAULT_PRINTER, &CMainFrame::OnDefaultPrinter},
    {"系统", nullptr, 0, nullptr},
    {"系统", "退出", ID_APP_EXIT, &CMainFrame::OnExit},
    {"进货", "进货", ID_PURCHASE, &CMainFrame::OnPurchase},
    {"进货", "进货查询", ID_PURCHASE_QUERY, &CMainFrame::OnPurchaseQuery},
    {"进货", "进货退货", ID_PURCHASE_RETURN, &CMainFrame::OnPurchaseReturn},
    {"进货", "进货结帐", ID_PURCHASE_SETTLE, &CMainFrame::OnPurchaseSettle},
    {"销售", "销售", ID_SALES, &CMainFrame::OnSales},
    {"销售", "销售查询", ID_SALES_QUERY, &CMainFrame::OnSalesQuery},
    {"销售", "销售退货", ID_SALES_RETURN, &CMainFrame::OnSalesReturn},
    {"销售", "销售结帐", ID_SALES_SETTLE, &CMainFrame::OnSalesSettle},
    {nullptr, "库存", ID_STOCK, &CMainFrame::OnStock},
    {nullptr, "财务", ID_FINANCE, &CMainFrame::OnFinance},
    {nullptr, "固定资产", ID_FIXED_ASSETS, &CMainFrame::OnFixedAssets},
    {"帮助", "关于", ID_ABOUT, &CMainFrame::OnAbout},
    {"帮助", "操作说明", ID_MANUAL, &CMainFrame::OnManual},
    {"帮助", "聊天", ID_CHAT, &CMainFrame::OnChat},
};

// One toolbar button. It has no handler of its own: the id must also stand in kMenu, or OnCommand
// finds nothing and the click has no effect.
struct ToolEntry {
    const char* text;
    int id;
    QStyle::StandardPixmap icon;
};

const ToolEntry kToolBar[] = {
    {"产品", ID_PRODUCTS, QStyle::SP_FileDialogDetailedView},
    {"进货", ID_PURCHASE, QStyle::SP_ArrowDown},
    {"销售", ID_SALES, QStyle::SP_ArrowUp},
    {"库存", ID_STOCK, QStyle::SP_DriveHDIcon},
    {"财务", ID_FINANCE, QStyle::SP_FileDialogInfoView},
    {"退出", ID_APP_EXIT, QStyle::SP_DialogCloseButton},
};

} // namespace

CMainFrame::CMainFrame(CVendaronApp& app, QWidget* parent)
    : QMainWindow(parent)
    , m_pApp(&app)
    , m_runModal([](QDialog& dlg) { return dlg.exec(); })
    , m_openDocument([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
    // no maximise box
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // The status bar has to exist before CreateClient, which connects the view's pane texts to it.
    CreateMenu();
    CreateToolBar();
    m_wndStatusBar = new CProgStatusBar(this);
    setStatusBar(m_wndStatusBar);
    CreateClient();
    connect(&CProgressNotifier::Instance(), &CProgressNotifier::Progress, this, &CMainFrame::OnProgress);
    // a server connection without encryption: the administrator reads it once, in the status bar
    const QString plainNotice = IsAdministrator(g_nRights) ? DbTakePlainConnectionNotice() : QString();
    if (!plainNotice.isEmpty())
        m_wndStatusBar->showMessage(plainNotice);
    // the day's backup copy, still running after the login: its progress, then its outcome
    auto* backupTimer = new QTimer(this);
    // Polls twice a second. A non-empty status means the copy still runs and its text is shown.
    // The first empty one ends the polling, brings back the connection notice or clears the bar,
    // and reports a failure if there was one.
    connect(backupTimer, &QTimer::timeout, this, [this, backupTimer, plainNotice] {
        const QString status = m_pApp->WeekdayBackupStatus();
        if (!status.isEmpty()) {
            m_wndStatusBar->showMessage(status);
            return;
        }
        // Stopped before the message box below, whose event loop would otherwise let the timer
        // fire again while the box is open.
        backupTimer->stop();
        if (plainNotice.isEmpty())
            m_wndStatusBar->clearMessage();
        else
            m_wndStatusBar->showMessage(plainNotice);
        const QString failure = m_pApp->TakeWeekdayBackupFailure();
        if (!failure.isEmpty())
            AfxMessageBox(failure, MB_OK | MB_ICONWARNING);
    });
    backupTimer->start(500);
}

CMainFrame::~CMainFrame() = default;

// Walks the table once, adding commands, menus and separators in row order. Each command's action
// is also kept by id in m_actions, where CommandAction looks it up.
void CMainFrame::CreateMenu()
{
    QHash<QString, QMenu*> menus;
    for (const MenuEntry& e : kMenu) {
        if (!e.menu) {
            QAction* a = menuBar()->addAction(QString::fromUtf8(e.caption));
            a->setData(e.id);
            connect(a, &QAction::triggered, this, Guarded(this, e.handler));
            m_actions.insert(e.id, a);
            continue;
        }
        const QString name = QString::fromUtf8(e.menu);
        // The reference points into the hash: a name seen for the first time gets a null entry,
        // and the assignment below fills it in place. Later rows with the same name find the
        // existing menu.
        QMenu*& menu = menus[name];
        if (!menu)
            menu = menuBar()->addMenu(name);
        if (!e.id) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromUtf8(e.caption));
        a->setData(e.id);
        connect(a, &QAction::triggered, this, Guarded(this, e.handler));
        m_actions.insert(e.id, a);
    }
}

void CMainFrame::CreateToolBar()
{
    m_wndToolBar = new QToolBar(this);
    m_wndToolBar->setObjectName(QStringLiteral("toolbar"));
    m_wndToolBar->setMovable(false);
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_wndToolBar->setIconSize(QSize(23, 23));
    for (const ToolEntry& t : kToolBar) {
        QAction* a = m_wndToolBar->addAction(style()->standardIcon(t.icon), QString::fromUtf8(t.text));
        a->setData(t.id);
        const int id = t.id;
        // The click goes through OnCommand, so a button and the menu item with the same id run the
        // same handler. These actions are not put in m_actions, which holds the menu's.
        connect(a, &QAction::triggered, this, Guarded(this, [this, id] { OnCommand(id); }));
        if (auto* button = qobject_cast<QToolButton*>(m_wndToolBar->widgetForAction(a))) {
            button->setMinimumWidth(50);
            button->setMaximumWidth(90);
        }
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
}

// Creates the view and the bar, joins them, then loads the layout. The view comes first because
// the bar's events are handled with it, and its first update comes last, when the bar's model is
// filled and a folder is selected.
void CMainFrame::CreateClient()
{
    m_wndSplitter = new CFlatSplitterWnd(this);
    m_pView = new CVendaronView(m_wndSplitter);
    m_pView->setMinimumWidth(0);
    m_pView->m_pfnOpenScreen = [this](const QString& caption) { OpenScreen(caption); };
    connect(m_pView, &CVendaronView::StatusPaneText, m_wndStatusBar, &CProgStatusBar::SetPaneText);

    m_wndOutBar = new CGfxOutBarCtrl(m_wndSplitter);
    m_wndOutBar->CreateBar(OBF_ALL);
    m_wndOutBar->AttachImageList(CGfxOutBarCtrl::StandardImageList(2), 2);
    m_wndOutBar->AttachImageList(CGfxOutBarCtrl::StandardImageList(1), 1);
    m_wndOutBar->m_nSlideDelay = 10;
    m_wndOutBar->SetSelectionAnimation(200);
    // the column may shrink to a sliver while a screen runs
    m_wndOutBar->setMinimumWidth(OUTBAR_COLUMN_NARROW);
    connect(m_wndOutBar, &CGfxOutBarCtrl::OutBarEvent, this, &CMainFrame::OnOutBarNotify);

    // The bar must be added first: the width functions take column 0 as the bar's. The stretch
    // factor belongs to column 1, so extra window width goes to the view.
    m_wndSplitter->addWidget(m_wndOutBar);
    m_wndSplitter->addWidget(m_pView);
    m_wndSplitter->setStretchFactor(1, 1);
    setCentralWidget(m_wndSplitter);

    // the operator's files, then his layout (the administrator gets the built-in one)
    OperatorFiles::PrepareOperatorFiles(*m_pApp);
    // The rights word chooses the layout, and the operator's files were prepared on the line
    // before, so this order has to stay.
    OutbarLayoutRules::FillModel(m_wndOutBar->Model(), OutbarLayoutRules::LoadLayoutForApp(*m_pApp, g_nRights));
    m_wndOutBar->SelectFolder(0);
    m_pView->OnInitialUpdate();
}

// For a click the parameter is the item's index, for a selected folder the folder's index. Renames
// and moves are answered with 1 when the sender supplied a place for the answer; other codes are
// ignored.
void CMainFrame::OnOutBarNotify(int code, int param, OutBarEventInfo*, long* answer)
{
    switch (code) {
    case OBE_ITEMCLICK: {
        const QString caption = m_wndOutBar->GetFolderItemText(param);
        if (!caption.isEmpty())
            OpenScreen(caption);
        break;
    }
    case OBE_FOLDERSELECTED:
        m_pView->ShowFolderButtons(param);
        break;
    case OBE_ITEMRENAMED:
    case OBE_FOLDERRENAMED:
    case OBE_ITEMMOVE:
        if (answer)
            *answer = 1;
        break;
    default:
        break;
    }
}

// ---- Layout ------------------------------------------------------------------------------

int CMainFrame::OutBarColumnWidth() const
{
    const QList<int> sizes = m_wndSplitter->sizes();
    return sizes.isEmpty() ? 0 : sizes[0];
}

// Splits the width that remains without the handle. With 1000 pixels and a handle of 4, a wish of
// 200 gives 200 and 796, while a wish of 2000 is held to 996 and 0. The total is kept at 0 or more
// so that the bounds stay in order in a very small window.
void CMainFrame::SetOutBarColumnWidth(int width)
{
    const int total = qMax(0, m_wndSplitter->contentsRect().width() - m_wndSplitter->handleWidth());
    const int first = qBound(0, width, total);
    m_wndSplitter->setSizes({first, total - first});
}

// Gives the bar a fifth of the window, for example 384 of 1920 pixels. It needs the real width, so
// CreateMainWindow calls it after showing the window.
void CMainFrame::SetInitialColumns()
{
    SetOutBarColumnWidth(width() / 5);
}

// Counts running screens and remembers the bar's width only for the outermost. If one screen opens
// another, the count goes from 1 to 2 and the remembered width stays that from before the first,
// not the narrow one.
void CMainFrame::NarrowOutBar()
{
    if (m_nScreens++ == 0)
        m_nOutBarBefore = OutBarColumnWidth();
    SetOutBarColumnWidth(OUTBAR_COLUMN_NARROW);
}

// Counterpart of NarrowOutBar, to be called once for each call of it. With two screens open the
// first call only lowers the count from 2 to 1; the second restores the width.
void CMainFrame::WidenOutBar()
{
    if (m_nScreens > 0 && --m_nScreens > 0)
        return; // the screen that opened this one still runs
    // A remembered width that was already narrow would leave the bar unreadable, so the wide
    // default is used instead.
    SetOutBarColumnWidth(m_nOutBarBefore > OUTBAR_COLUMN_NARROW ? m_nOutBarBefore : OUTBAR_COLUMN_WIDE);
    m_pView->update();
}

// ---- Screens -----------------------------------------------------------------------------

void CMainFrame::SetModalRunner(ModalRunner runner)
{
    // An empty runner restores the normal exec(), so RunModal has something to call in either
    // case.
    m_runModal = runner ? std::move(runner) : ModalRunner([](QDialog& dlg) { return dlg.exec(); });
}

void CMainFrame::SetDocumentOpener(DocumentOpener opener)
{
    m_openDocument = std::move(opener);
}

int CMainFrame::RunModal(QDialog& dlg)
{
    return m_runModal(dlg);
}

// Runs the screen that belongs to a caption. The dispatcher gets two callbacks: dialogs come back
// to RunModal, and administrative commands to RunAdminCommand. Once it returns, the progress bar
// is reset and the column widened.
void CMainFrame::OpenScreen(QString strCaption)
{
    NarrowOutBar();
    // The click that led here may still hold the mouse; without the release, the new screen's
    // controls would not get their mouse events.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    ScreenDispatcher::Run(
        strCaption, this, [this](QDialog& dlg) { return RunModal(dlg); },
        [this](AdminCommand command) { RunAdminCommand(command); });
    EndScreenProgress();
    WidenOutBar();
    FreeMemory::GiveBackBeside(); // the screen has gone
}

// Runs a dialog that the caller has already built and set up, with the same narrowing and clean-up
// around it as OpenScreen. Giving memory back is left to the template below, because the dialog
// still exists here.
void CMainFrame::RunScreen(QDialog& dlg)
{
    NarrowOutBar();
    ScreenDispatcher::GuardScreenLoop(dlg);
    RunModal(dlg);
    EndScreenProgress();
    WidenOutBar();
}

void CMainFrame::EndScreenProgress()
{
    // a screen closed while it filled a list never said 0: its bar would stay over the
    // online operators' pane, which then looks blank
    m_wndStatusBar->ShowProgress(0);
}

template <class D, class F>
void CMainFrame::RunScreen(F setMode)
{
    {
        // The inner block destroys the dialog before the memory is given back; without it the
        // screen's own data would still be held at that moment.
        D dlg(this);
        // The mode is set after construction and before the dialog runs, so a screen that depends
        // on it has to read it when it starts, not in its constructor.
        setMode(dlg);
        // This calls the overload taking a QDialog, not the template again: D cannot be deduced
        // from the argument.
        RunScreen(dlg);
    }
    FreeMemory::GiveBackBeside(); // the screen has gone
}

// Turns the dispatcher's command into the matching handler. The transfers of sales, branch and
// stock data have no row in kMenu, so OnCommand cannot reach them and they come through here.
void CMainFrame::RunAdminCommand(AdminCommand command)
{
    switch (command) {
    case AdminCommand::Backup: OnBackup(); break;
    case AdminCommand::Restore: OnRestore(); break;
    case AdminCommand::ClearData: OnClearData(); break;
    case AdminCommand::UploadSales: OnUploadSales(); break;
    case AdminCommand::ReceiveBranch: OnReceiveBranch(); break;
    case AdminCommand::SendStock: OnSendStock(); break;
    case AdminCommand::ReceiveStock: OnReceiveStock(); break;
    case AdminCommand::None: break;
    }
}

// ---- Commands ----------------------------------------------------------------------------

bool CMainFrame::OnCommand(int id)
{
    for (const MenuEntry& e : kMenu) {
        // Separators have id 0 and a null handler, so the second test keeps OnCommand(0) from
        // calling through a null pointer.
        if (e.id == id && e.handler) {
            (this->*e.handler)();
            return true;
        }
    }
    return false;
}

QAction* CMainFrame::CommandAction(int id) const
{
    // Gives null for an id without a menu command.
    return m_actions.value(id);
}

// The rights are checked before the dialog is made. The new name reaches the application only on
// OK, and the view is then repainted. Like the other small dialogs it uses RunModal directly, so
// the bar keeps its width.
void CMainFrame::OnCompanyInfo()
{
    if (!ScreenDispatcher::CheckCompanyInfoRights())
        return;
    CCompanyInfoDlg dlg(this);
    dlg.m_strCompanyName = m_pApp->m_strCompany;
    if (RunModal(dlg) == QDialog::Accepted) {
        m_pApp->m_strCompany = dlg.m_strCompanyName;
        m_pView->update();
    }
}

void CMainFrame::OnUserRights()
{
    CUserRightsDlg dlg(*m_pApp, nullptr);
    RunModal(dlg);
}

void CMainFrame::OnChangePassword()
{
    CChangePasswordDlg dlg(*m_pApp, nullptr);
    RunModal(dlg);
}

void CMainFrame::OnNetworkSetup()
{
    CNetworkSetupDlg dlg(nullptr);
    RunModal(dlg);
}

void CMainFrame::OnProducts()
{
    RunScreen<CProductCatalogDlg>([](CProductCatalogDlg&) {});
}

void CMainFrame::OnSuppliers()
{
    // Suppliers, customers and employees share one dialog class; the table name alone decides
    // which data it shows.
    RunScreen<CBasicDataDlg>([](CBasicDataDlg& d) { d.m_strTable = QStringLiteral("供应商"); });
}

void CMainFrame::OnCustomers()
{
    RunScreen<CBasicDataDlg>([](CBasicDataDlg& d) { d.m_strTable = QStringLiteral("客户"); });
}

void CMainFrame::OnEmployees()
{
    RunScreen<CBasicDataDlg>([](CBasicDataDlg& d) { d.m_strTable = QStringLiteral("员工"); });
}

// Bundles what the administrative commands need from the window: callbacks that stop the view's
// refresh, close the window, and start the refresh again with an immediate update. The entries are
// matched to the members of AdminContext by position, so their order must follow that type. The
// callbacks hold this window's pointer and must not outlive it.
AdminContext CMainFrame::AdminContextFor()
{
    return {*m_pApp, this,
            [this] {
                if (m_pView)
                    m_pView->StopRefresh();
            },
            [this] { close(); },
            [this] {
                if (m_pView) {
                    m_pView->StartRefresh();
                    m_pView->Refresh();
                }
            },
            {}};
}

void CMainFrame::OnCompact() { AdminCompact(AdminContextFor()); }
void CMainFrame::OnBackup() { AdminBackup(AdminContextFor()); }
void CMainFrame::OnRestore() { AdminRestore(AdminContextFor()); }
void CMainFrame::OnClearData() { AdminClearData(AdminContextFor()); }
void CMainFrame::OnUploadSales() { AdminUploadSales(AdminContextFor()); }
void CMainFrame::OnReceiveBranch() { AdminReceiveBranch(AdminContextFor()); }
void CMainFrame::OnSendStock() { AdminSendStock(AdminContextFor()); }
void CMainFrame::OnReceiveStock() { AdminReceiveStock(AdminContextFor()); }

void CMainFrame::OnTitleFont()
{
    EditFontFile(true);
}

void CMainFrame::OnButtonFont()
{
    EditFontFile(false);
}

// Edits the title's or the buttons' font file: read, ask for a font and two colours, write, then
// apply. Cancelling the font ends the whole edit, while cancelling a colour keeps only that
// colour. Choosing a font and cancelling both colours therefore still saves the new font.
void CMainFrame::EditFontFile(bool titleFont)
{
    const QString path =
        m_pApp->m_strAppDir + (titleFont ? FontFile::TitleFileName() : FontFile::ButtonFileName());
    // The defaults go in first, so every field has a value before the file is read over them.
    FontFileData data = titleFont ? FontFile::TitleDefaults() : FontFile::ButtonDefaults();
    FontFile::Read(path, data);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, FontFile::ToQFont(data.font), this);
    if (!ok)
        return;
    // The character set is passed on from the earlier data instead of being taken from the chosen
    // font; 0 is replaced by the GB2312 value.
    data.font = FontFile::FromQFont(font, data.font.lfCharSet ? data.font.lfCharSet : FontFile::kCharsetGb2312);
    const QString title1 = titleFont ? QStringLiteral("标题颜色") : QStringLiteral("按钮文字颜色");
    const QString title2 = titleFont ? QStringLiteral("标题阴影颜色") : QStringLiteral("按钮文字颜色(鼠标指向时)");
    const QColor c1 = QColorDialog::getColor(FontFile::ToColor(data.colour1), this, title1);
    if (c1.isValid())
        data.colour1 = FontFile::FromColor(c1);
    const QColor c2 = QColorDialog::getColor(FontFile::ToColor(data.colour2), this, title2);
    if (c2.isValid())
        data.colour2 = FontFile::FromColor(c2);
    // When writing fails the view is left alone, so it does not show colours that were not saved.
    if (!FontFile::Write(path, data))
        return;
    if (titleFont) {
        // the view draws its title from the file when it repaints
        m_pView->update();
    } else {
        // the colours now, the font when the view next creates its buttons
        m_pView->SetButtonColours(FontFile::ToColor(data.colour1), FontFile::ToColor(data.colour2));
    }
}

// Chooses the printer, then edits the print settings. The values set here are only the starting
// point: a settings file that can be read replaces them and the global font sizes at once, so
// these stay even if the dialog is cancelled. Only OK writes the file.
void CMainFrame::OnDefaultPrinter()
{
    if (!ChoosePrinter(nullptr))
        return;
    CPrintParamDlg dlg(nullptr);
    PrintParams p;
    p.nLeft = 100;
    p.nTop = 50;
    p.nPageRows = 10;
    p.nHeadFont = g_nHeadFontSize;
    p.nBodyFont = g_nBodyFontSize;
    p.bFillEmpty = false;
    if (ReadPrintInfo(PrintInfoPath(), p)) {
        g_nHeadFontSize = p.nHeadFont;
        g_nBodyFontSize = p.nBodyFont;
    }
    dlg.SetParams(p);
    if (dlg.DoModal() != IDOK)
        return;
    g_nHeadFontSize = dlg.m_nHeadFont;
    g_nBodyFontSize = dlg.m_nBodyFont;
    WritePrintInfo(PrintInfoPath(), dlg.Params());
}

// Asks first, then marks the operator offline while the connection is still open, and closes. An
// error in marking is shown but does not keep the window open.
void CMainFrame::OnExit()
{
    if (AfxMessageBox(QStringLiteral("确实要退出吗？"), MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    if (m_pApp->m_pConnection && m_pApp->m_pConnection->IsOpen()) {
        try {
            m_pApp->MarkOperatorOffline(m_pApp->m_strUser, false);
        } catch (const CDbException& e) {
            // the run ends all the same; the shut-down tries the mark once more
            AfxMessageBox(e.Description());
        }
    }
    close(); // the close handling stores the settings copies
}

// Runs for every way of closing, from the exit command to the title bar, which is why the settings
// copies are stored here and not in OnExit. Copies that failed are reported, but the window closes
// all the same.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    const QString failed = OperatorFiles::FailedCopiesText(OperatorFiles::StoreSettingsCopies(*m_pApp));
    if (!failed.isEmpty())
        AfxMessageBox(failed, MB_OK | MB_ICONWARNING);
    event->accept();
}

void CMainFrame::OnPurchase()
{
    RunScreen<CPurchaseDlg>([](CPurchaseDlg&) {});
}

void CMainFrame::OnPurchaseQuery()
{
    // The query and the settlement of purchases use the same dialog on the same detail table; only
    // the mode text tells them apart. Sales follow the same pattern further down.
    RunScreen<COrderQueryDlg>([](COrderQueryDlg& d) {
        d.m_strMode = QStringLiteral("进货查询");
        d.m_strLineTable = QStringLiteral("进货明细");
    });
}

void CMainFrame::OnPurchaseReturn()
{
    // Returns start from the slip query, opened on the purchase slips with an empty filter.
    RunScreen<CSlipQueryDlg>([](CSlipQueryDlg& d) {
        d.m_strMode = QStringLiteral("进货单查询");
        d.m_strHeadTable = QStringLiteral("进货单");
        d.m_strFilter.clear();
    });
}

void CMainFrame::OnPurchaseSettle()
{
    RunScreen<COrderQueryDlg>([](COrderQueryDlg& d) {
        d.m_strMode = QStringLiteral("应付帐款");
        d.m_strLineTable = QStringLiteral("进货明细");
    });
}

void CMainFrame::OnSales()
{
    RunScreen<CSalesDlg>([](CSalesDlg& d) { d.m_strMode = QStringLiteral("销售单"); });
}

void CMainFrame::OnSalesQuery()
{
    RunScreen<COrderQueryDlg>([](COrderQueryDlg& d) {
        d.m_strMode = QStringLiteral("销售查询");
        // The table names say 销货 where the mode texts say 销售. Both spellings are data the dialogs
        // receive, so they must not be made alike.
        d.m_strLineTable = QStringLiteral("销货明细");
    });
}

void CMainFrame::OnSalesReturn()
{
    RunScreen<CSlipQueryDlg>([](CSlipQueryDlg& d) {
        d.m_strMode = QStringLiteral("销售单查询");
        d.m_strHeadTable = QStringLiteral("销货单");
        d.m_strFilter.clear();
    });
}

void CMainFrame::OnSalesSettle()
{
    RunScreen<COrderQueryDlg>([](COrderQueryDlg& d) {
        d.m_strMode = QStringLiteral("应收帐款");
        d.m_strLineTable = QStringLiteral("销货明细");
    });
}

void CMainFrame::OnStock()
{
    RunScreen<CStockDlg>([](CStockDlg&) {});
}

void CMainFrame::OnFinance()
{
    RunScreen<CFinanceLedgerDlg>([](CFinanceLedgerDlg&) {});
}

void CMainFrame::OnFixedAssets()
{
    // Fixed assets use the simple table dialog, which is told its table by name before it runs.
    RunScreen<CSimpleTableDlg>([](CSimpleTableDlg& d) { d.m_strTable = QStringLiteral("固定资产"); });
}

void CMainFrame::OnAbout()
{
    CAboutDlg dlg(nullptr);
    RunModal(dlg);
}

void CMainFrame::OnManual()
{
    const QString name = m_pApp->m_bTradingEdition ? QStringLiteral("进销存使用说明.doc")
                                                   : QStringLiteral("Qelvo使用说明.doc");
    // The name is joined on directly, so the data folder must end with a path separator.
    const QString path = m_pApp->m_strDataDir + name;
    QString why;
    // The manual has to be in place before it is opened. If it cannot be provided, the reason is
    // shown and no program is started.
    if (!Manual::Provide(path, &why)) {
        AfxMessageBox(why, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Goes through the replaceable opener, which by default hands the file to the desktop's
    // program for it. A false result leads to the message.
    if (!m_openDocument(path))
        AfxMessageBox(QStringLiteral("没有能打开“%1”的程序！").arg(path), MB_OK | MB_ICONINFORMATION);
}

void CMainFrame::OnChat()
{
    CChatDlg dlg(this);
    RunModal(dlg);
}

// Receives the values sent through the progress notifier and passes them to the status bar; 0
// takes the bar away again.
void CMainFrame::OnProgress(int n)
{
    m_wndStatusBar->ShowProgress(n);
}

// ---- Start-up ----------------------------------------------------------------------------

bool CreateMainWindow(CVendaronApp& app)
{
    auto* frame = new CMainFrame(app);
    // The window has no parent and no owner keeps the pointer, so it deletes itself once a close
    // is accepted. Nothing may use the frame after that.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowIcon(frame->style()->standardIcon(QStyle::SP_DesktopIcon));
    frame->setWindowTitle(MainWindowTitle(app));
    if (QScreen* screen = frame->screen())
        frame->setGeometry(screen->availableGeometry());
    frame->showMaximized();
    // Has to follow the showing, as the column is worked out from the window's actual width.
    frame->SetInitialColumns();

    const QString shot = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    if (!shot.isEmpty()) {
        // With the variable set, the window saves a picture of itself after one second and closes,
        // which also runs closeEvent. The frame as context cancels the timer if the window has
        // gone before.
        QTimer::singleShot(1000, frame, [frame, shot] {
            frame->grab().save(shot, "PNG");
            frame->close();
        });
    }
    return true;
}

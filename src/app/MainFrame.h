#pragma once
// The main window: menu, toolbar, the splitter with the outlook bar (left column) and the
// home view, and the status bar with its progress bar. It opens every screen (menu
// commands and the navigation captions through the screen dispatcher), narrowing the
// outlook-bar column to 1 pixel while a screen runs and widening it to 150 pixels after.
//
// Exit (menu 退出, toolbar 退出) asks "确实要退出吗？"; after 是 it marks the operator
// offline, stores the account set's settings copies and the operator's font copies and
// closes. Closing by the window's close box stores the same copies.

#include "app/Dispatcher.h"

#include <QMainWindow>
#include <QPointer>

class CVendaronApp;
class CFlatSplitterWnd;
class CGfxOutBarCtrl;
class CVendaronView;
struct OutBarEventInfo;
class CProgStatusBar;
class QAction;
class QToolBar;

// Command ids of the menu and the toolbar.
enum : int {
    ID_PRODUCTS = 32777,        // 产品管理
    ID_SUPPLIERS = 32778,       // 商家管理
    ID_CUSTOMERS = 32779,       // 客户管理
    ID_APP_EXIT = 32780,        // 退出
    ID_PURCHASE = 32782,        // 进货
    ID_PURCHASE_QUERY = 32783,  // 进货查询
    ID_PURCHASE_RETURN = 32784, // 进货退货
    ID_PURCHASE_SETTLE = 32785, // 进货结帐
    ID_SALES = 32786,           // 销售
    ID_SALES_QUERY = 32787,     // 销售查询
    ID_SALES_RETURN = 32788,    // 销售退货
    ID_SALES_SETTLE = 32789,    // 销售结帐
    ID_ABOUT = 32790,           // 关于
    ID_MANUAL = 32791,          // 操作说明
    ID_FINANCE = 32792,         // 财务
    ID_EMPLOYEES = 32793,       // 员工管理
    ID_BACKUP = 32795,          // 数据备份
    ID_RESTORE = 32796,         // 数据恢复
    ID_CLEAR_DATA = 32797,      // 数据清零
    ID_COMPANY_INFO = 32799,    // 设置公司
    ID_FIXED_ASSETS = 32803,    // 固定资产
    ID_NETWORK_SETUP = 32809,   // 设置网络
    ID_COMPACT = 32810,         // 数据压缩
    ID_USER_RIGHTS = 32811,     // 设置权限
    ID_CHANGE_PASSWORD = 32812, // 修改密码
    ID_DEFAULT_PRINTER = 32813, // 默认打印机
    ID_TITLE_FONT = 32814,      // 设置字体
    ID_BUTTON_FONT = 32815,     // 设置字体2
    ID_CHAT = 32816,            // 聊天
    ID_STOCK = 65535,           // 库存 (top level)
};

// The outlook-bar column: a sliver while a screen runs; afterwards as wide as it was before
// the screen (so that its entries stay under the mouse), or OUTBAR_COLUMN_WIDE when it was a
// sliver then.
constexpr int OUTBAR_COLUMN_NARROW = 1;
constexpr int OUTBAR_COLUMN_WIDE = 150;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CVendaronApp& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // ---- Screens -------------------------------------------------------------------
    // The screen dispatcher: the caption's screen (or command) between narrowing and
    // widening the outlook-bar column. A caption not in the table opens nothing.
    void OpenScreen(QString strCaption);
    // Every modal run of a screen goes through the runner (tests put their own in).
    void SetModalRunner(ModalRunner runner);
    int RunModal(QDialog& dlg);
    // Opens a document with the desktop's program for it (tests put their own in); false
    // when none opened it.
    using DocumentOpener = std::function<bool(const QString& path)>;
    void SetDocumentOpener(DocumentOpener opener);

    // ---- Commands ------------------------------------------------------------------
    // Runs a menu command as if it was chosen; false for an unknown id.
    bool OnCommand(int id);
    QAction* CommandAction(int id) const;

    void OnCompanyInfo();
    void OnUserRights();
    void OnChangePassword();
    void OnNetworkSetup();
    void OnProducts();
    void OnSuppliers();
    void OnCustomers();
    void OnEmployees();
    void OnCompact();
    void OnBackup();
    void OnRestore();
    void OnClearData();
    void OnUploadSales();
    void OnReceiveBranch();
    void OnSendStock();
    void OnReceiveStock();
    void OnTitleFont();
    void OnButtonFont();
    void OnDefaultPrinter();
    void OnExit();
    void OnPurchase();
    void OnPurchaseQuery();
    void OnPurchaseReturn();
    void OnPurchaseSettle();
    void OnSales();
    void OnSalesQuery();
    void OnSalesReturn();
    void OnSalesSettle();
    void OnStock();
    void OnFinance();
    void OnFixedAssets();
    void OnAbout();
    void OnManual();
    void OnChat();

    // Events of the outlook bar: an item click opens its caption's screen; renames and
    // moves are allowed.
    void OnOutBarNotify(int code, int param, OutBarEventInfo* info, long* answer);

    // The progress a screen reports: n ≠ 0 shows the bar at n percent, 0 hides it.
    void OnProgress(int n);

    // ---- Layout --------------------------------------------------------------------
    // Width of the outlook-bar column in pixels.
    int OutBarColumnWidth() const;
    // The first layout: column 0 one fifth of the client width.
    void SetInitialColumns();
    CProgStatusBar* StatusBar() const { return m_wndStatusBar; }
    CFlatSplitterWnd* Splitter() const { return m_wndSplitter; }
    CGfxOutBarCtrl* OutBar() const { return m_wndOutBar; }
    CVendaronView* View() const { return m_pView; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenu();
    void CreateToolBar();
    void CreateClient();
    void SetOutBarColumnWidth(int width);
    void NarrowOutBar();
    void WidenOutBar();
    // The screen pattern of the menu commands: narrow, run, widen.
    void RunScreen(QDialog& dlg);
    // The progress bar of the screen that has just closed is taken away.
    void EndScreenProgress();
    template <class D, class F>
    void RunScreen(F setMode);
    void RunAdminCommand(AdminCommand command);
    void EditFontFile(bool titleFont);
    struct AdminContext AdminContextFor();

    CVendaronApp* m_pApp;
    CFlatSplitterWnd* m_wndSplitter = nullptr;
    CGfxOutBarCtrl* m_wndOutBar = nullptr;
    CVendaronView* m_pView = nullptr;
    CProgStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QHash<int, QAction*> m_actions;
    ModalRunner m_runModal;
    DocumentOpener m_openDocument;
    int m_nScreens = 0;        // screens running (one may open another)
    int m_nOutBarBefore = 0;   // the column's width before the first of them
};

// Start-up steps after the login: creates the main window, shows it maximised with its
// icon and title ("Melcor专用进销存 " + warehouse and operator). When the environment
// variable VENDARON_SCREENSHOT names a file, the window saves a picture of itself there
// once it has been shown and closes.
bool CreateMainWindow(CVendaronApp& app);

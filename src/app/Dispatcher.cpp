/*
 * Turns a navigation caption into a ready screen or an administration command by looking it up in
 * one table, built on first use and not changed afterwards. Small helpers produce the rows; a row
 * holds either a way to build its dialog and set its mode, or a command code. Run takes a screen
 * through a fixed order: rights test, construction, guard, modal run, then handing the result
 * back. Create stops after construction. The guard nests an event loop in the dialog's own, so
 * that a failing command can be reported while the screen stays open.
 */
#include "app/Dispatcher.h"

#include "admin/MyQueryDlg.h"
#include "app/CompanyInfoDlg.h"
#include "app/ScreenOpenerRegistry.h"
#include "common/CommandGuard.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "finance/FinanceLedgerDlg.h"
#include "finance/SimpleTableDlg.h"
#include "finance/TodayAccountDlg.h"
#include "masterdata/BasicDataDlg.h"
#include "masterdata/ProductCatalogDlg.h"
#include "masterdata/WarehouseDlg.h"
#include "production/ProdOrderQueryDlg.h"
#include "production/ProductionPlanDlg.h"
#include "purchasing/PurchaseDlg.h"
#include "purchasing/PurchasePlanDlg.h"
#include "purchasing/PurchasePlanGenDlg.h"
#include "sales/SalesDlg.h"
#include "settlement/OrderQueryDlg.h"
#include "settlement/SlipQueryDlg.h"
#include "staff/EmployeeInfoDlg.h"
#include "staff/MonthTableDlg.h"
#include "stock/StockDlg.h"
#include "stock/StockInOutDlg.h"
#include "stock/StockQueryDlg.h"
#include "workshop/ProcessWageDlg.h"
#include "workshop/ProductCostDlg.h"
#include "workshop/WorkshopDlg.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVector>

namespace {

// One row of the table. An empty create marks a command row, and Run branches on that. The members
// after and allowed may be empty too, and are tested before they are called.
struct Entry {
    QString caption;
    std::function<std::unique_ptr<QDialog>(QWidget*)> create; // null for commands
    AdminCommand command = AdminCommand::None;
    std::function<void(QDialog&, int)> after;                  // what the caption takes back
    std::function<bool()> allowed;                             // the rights test of the handler
};

// The row keeps its own copy of setMode and applies it to each new dialog straight after
// construction, so the mode is in place before the dialog runs. D needs a constructor taking the
// parent widget.
template <class D, class F>
Entry Screen(const char* caption, F setMode)
{
    return {QString::fromUtf8(caption), [setMode](QWidget* parent) -> std::unique_ptr<QDialog> {
                auto dlg = std::make_unique<D>(parent);
                setMode(*dlg);
                return dlg;
            },
            AdminCommand::None, {}, {}};
}

template <class D>
Entry Screen(const char* caption)
{
    return Screen<D>(caption, [](D&) {});
}

Entry Command(const char* caption, AdminCommand command)
{
    return {QString::fromUtf8(caption), {}, command, {}, {}};
}

// The text is converted once, as the row is made, and captured by value. The generic parameter
// lets the same helper serve any dialog class with an m_strMode member; a class without one fails
// to compile. Table and IntMode work the same way.
auto Mode(const char* mode)
{
    return [m = T(mode)](auto& d) { d.m_strMode = m; };
}

auto Table(const char* table)
{
    return [t = T(table)](auto& d) { d.m_strTable = t; };
}

auto IntMode(int mode)
{
    return [mode](auto& d) { d.m_nMode = mode; };
}

auto OrderQuery(const char* mode, const char* lineTable)
{
    return [m = T(mode), t = T(lineTable)](COrderQueryDlg& d) {
        d.m_strMode = m;
        d.m_strLineTable = t;
    };
}

// Two captions can share a mode and a head table and differ in the filter alone: "入库单查询" and
// "出库单查询" both use "出入库单查询" on "出入库单", with "入库" or "出库" as the filter.
auto SlipQuery(const char* mode, const char* headTable, const char* filter)
{
    return [m = T(mode), t = T(headTable), f = T(filter)](CSlipQueryDlg& d) {
        d.m_strMode = m;
        d.m_strHeadTable = t;
        d.m_strFilter = f;
    };
}

// The screens the business folders open in one another, registered as the program starts.
const bool g_bScreenOpeners = [] {
    // Called from the initialiser of a namespace-scope constant, so it runs with the program's
    // static initialisation and needs no call from elsewhere. The constant exists only to trigger
    // it.
    RegisterScreenOpeners();
    return true;
}();

// The table is a local static, built at the first call and const from then on. Find hands out
// pointers into it, and they stay valid because no row is added or moved later.
const QVector<Entry>& Entries()
{
    static const QVector<Entry> table = [] {
        QVector<Entry> t;
        // The caption and the mode behind it need not agree: "订单" opens CSalesDlg with the mode
        // "生产单", and "员工" and "人力资源" open the same dialog on the same table. Keep captions unique,
        // since Find returns the first match and a second row of the same name would never be
        // reached.
        t << Screen<CProductCostDlg>("成本核算", Mode("成本核算"))
          << Screen<CProductCostDlg>("产品构成", Mode("产品构成"))
          << Screen<CMonthTableDlg>("生产计划日表", Table("生产计划表"))
          << Screen<CMonthTableDlg>("生产计划月表", Table("生产计划月表"))
          << Screen<CSalesDlg>("订单", Mode("生产单"))
          << Screen<CSalesDlg>("装修单", Mode("装修单"))
          << Screen<CProdOrderQueryDlg>("装修单查询", Mode("装修单"))
          << Screen<CSalesDlg>("配件单", Mode("配件单"))
          << Screen<CProdOrderQueryDlg>("订单查询", Mode("生产单"))
          << Screen<CProductionPlanDlg>("生产单查询")
          << Screen<CProdOrderQueryDlg>("配件单查询", Mode("配件单"))
          << Screen<CPurchasePlanGenDlg>("生成采购计划")
          << Screen<CPurchasePlanDlg>("修改采购计划")
          << Screen<CPurchaseDlg>("进货", Mode("进货单"))
          << Screen<CPurchaseDlg>("采购", Mode("采购单"))
          << Screen<CPurchaseDlg>("外购", Mode("外购单"))
          << Screen<CSalesDlg>("销售", Mode("销售单"))
          << Screen<CSimpleTableDlg>("售后登记", Table("售后登计表"))
          << Screen<CSimpleTableDlg>("售后统计", Table("责任部门"))
          << Screen<CStockDlg>("库存")
          << Screen<CBasicDataDlg>("当前仓库", Table("产品仓库分布"))
          << Screen<CStockInOutDlg>("入库", IntMode(1))
          << Screen<CStockInOutDlg>("出库", IntMode(2))
          << Screen<CStockQueryDlg>("出入库查询")
          << Screen<CProductCatalogDlg>("物品名称")
          << Screen<CBasicDataDlg>("客户", Table("客户"))
          << Screen<CBasicDataDlg>("员工", Table("员工"))
          << Screen<CBasicDataDlg>("人力资源", Table("员工"))
          << Screen<CBasicDataDlg>("工序", Table("工序"))
          << Screen<CProcessWageDlg>("工序-工资")
          << Screen<CMyQueryDlg>("我的查询", IntMode(1))
          << Screen<CWorkshopDlg>("派工", IntMode(1))
          << Screen<CWorkshopDlg>("验收", IntMode(2))
          << Screen<CWorkshopDlg>("配件派工", IntMode(3))
          << Screen<CWorkshopDlg>("配件验收", IntMode(4))
          << Screen<CEmployeeInfoDlg>("统计", Table("生产明细"))
          << Screen<CEmployeeInfoDlg>("配件统计", Table("配件明细"))
          << Screen<CWarehouseDlg>("仓库")
          << Screen<CBasicDataDlg>("供应商", Table("供应商"))
          << Screen<COrderQueryDlg>("应付帐款", OrderQuery("应付帐款", "进货明细"))
          << Screen<COrderQueryDlg>("应收帐款", OrderQuery("应收帐款", "销货明细"))
          << Screen<CTodayAccountDlg>("今日明细")
          << Screen<CFinanceLedgerDlg>("消费明细")
          << Screen<COrderQueryDlg>("进货查询", OrderQuery("进货查询", "进货明细"))
          << Screen<COrderQueryDlg>("外购查询", OrderQuery("外购查询", "外购明细"))
          << Screen<COrderQueryDlg>("销售查询", OrderQuery("销售查询", "销货明细"))
          << Screen<CSlipQueryDlg>("销售结单/退货", SlipQuery("销售单查询", "销货单", ""))
          << Screen<CSlipQueryDlg>("进货结单/退货", SlipQuery("进货单查询", "进货单", ""))
          << Screen<CSlipQueryDlg>("外购结单/退货", SlipQuery("外购单查询", "外购单", ""))
          << Screen<CSlipQueryDlg>("采购单查询",
                                   [](CSlipQueryDlg& d) {
                                       // the filter keeps its constructor value
                                       d.m_strMode = T("采购单查询");
                                       d.m_strHeadTable = T("采购单");
                                   })
          << Screen<CSlipQueryDlg>("入库单查询", SlipQuery("出入库单查询", "出入库单", "入库"))
          << Screen<CSlipQueryDlg>("出库单查询", SlipQuery("出入库单查询", "出入库单", "出库"))
          << Screen<CMonthTableDlg>("销售月查询", Table("产品类别月销售统计"))
          << Screen<CMonthTableDlg>("员工考勤", Table("员工考勤表"))
          << Screen<CMonthTableDlg>("员工加班", Table("员工加班表"))
          << Screen<CMonthTableDlg>("员工工资", Table("员工工资表"));

        // The one row with a rights test and a step afterwards. The current title is read from
        // theApp each time the dialog is built, not when the table is, so a title changed earlier
        // in the session is seen.
        Entry company = Screen<CCompanyInfoDlg>(
            "公司信息", [](CCompanyInfoDlg& d) { d.m_strCompanyName = theApp.m_strCompany; });
        company.allowed = ScreenDispatcher::CheckCompanyInfoRights;
        // Runs while the dialog still exists. The static_cast is valid because this row's create
        // makes a CCompanyInfoDlg and Run passes that same object.
        company.after = [](QDialog& dlg, int result) {
            if (result == QDialog::Accepted)
                theApp.m_strCompany = static_cast<CCompanyInfoDlg&>(dlg).m_strCompanyName;
        };
        t << company;

        // These rows have no create function: Create returns just the command code for them, and
        // Run passes it to the caller's runCommand.
        t << Command("数据备份", AdminCommand::Backup) << Command("数据恢复", AdminCommand::Restore)
          << Command("初始化数据", AdminCommand::ClearData) << Command("进销数据上报", AdminCommand::UploadSales)
          << Command("分店数据接收", AdminCommand::ReceiveBranch) << Command("库存数据下发", AdminCommand::SendStock)
          << Command("库存数据接收", AdminCommand::ReceiveStock);
        return t;
    }();
    return table;
}

const Entry* Find(const QString& caption)
{
    for (const Entry& e : Entries()) {
        if (e.caption == caption)
            return &e;
    }
    return nullptr;
}

// Ends the guard's loop when the screen is hidden (done, or its own hide).
class HiddenEnds : public QObject {
public:
    // The dialog is held through a QPointer because it may be destroyed while the loop runs; the
    // destructor then finds null and leaves it alone.
    HiddenEnds(QDialog& dlg, QEventLoop& loop) : m_dlg(&dlg), m_loop(loop) { dlg.installEventFilter(this); }
    ~HiddenEnds() override
    {
        if (m_dlg)
            m_dlg->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a hide made by the program ends the loop. A spontaneous one comes from the window
        // system, as when the window is minimised, and the screen is still in use then. Returning
        // false lets the dialog handle the event as usual.
        if (watched == m_dlg && event->type() == QEvent::Hide && !event->spontaneous())
            m_loop.exit();
        return false;
    }

private:
    QPointer<QDialog> m_dlg;
    QEventLoop& m_loop;
};

} // namespace

namespace ScreenDispatcher {

QStringList Captions()
{
    QStringList captions;
    for (const Entry& e : Entries())
        captions << e.caption;
    return captions;
}

bool IsKnownCaption(const QString& caption)
{
    return Find(caption) != nullptr;
}

// Does not apply the row's rights test or its step afterwards; those belong to Run. The caller
// owns the returned dialog.
DispatchTarget Create(const QString& caption, QWidget* parent)
{
    DispatchTarget target;
    if (const Entry* e = Find(caption)) {
        if (e->create)
            target.dialog = e->create(parent);
        target.command = e->command;
    }
    return target;
}

void GuardScreenLoop(QDialog& dlg)
{
    // Call this before the modal run: the zero timer fires once the dialog's own loop processes
    // events, and so starts the nested loop inside it. With the dialog as context object, the call
    // is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, &dlg, [screen = QPointer<QDialog>(&dlg)] {
        // the screen's events run in this loop, inside the dialog's own: whatever a command
        // throws unwinds this loop only, is shown here, and the screen goes on; the dialog's
        // loop is never left by an exception (the dialog would end it after it has gone)
        while (screen && screen->isVisible()) {
            // The exception is carried out of the catch block so that the message appears after
            // the nested loop and its filter are gone. The while condition then checks that the
            // screen still exists and is visible before a new loop starts.
            std::exception_ptr failure;
            try {
                QEventLoop loop;
                const HiddenEnds hidden(*screen, loop);
                loop.exec(QEventLoop::DialogExec);
                return;
            } catch (...) {
                failure = std::current_exception();
            }
            AfxMessageBox(CommandFailureText(failure), MB_OK | MB_ICONWARNING);
        }
    });
}

// The result says whether the caption is known, not whether a screen opened: a refused right, a
// missing runCommand and a failed opening all return true.
bool Run(const QString& caption, QWidget* parent, const ModalRunner& runModal, const CommandRunner& runCommand)
{
    const Entry* e = Find(caption);
    if (!e)
        return false;
    // Tested before anything is built, so a refused user causes no dialog construction. The test
    // shows its own message.
    if (e->allowed && !e->allowed())
        return true;
    if (!e->create) {
        if (runCommand)
            runCommand(e->command);
        return true;
    }
    // A database error while the screen opens (the server out of reach, a locked file …)
    // is shown, and the screen does not open; it never ends the program. (A command's failure
    // is shown by the command, the screen staying: see common/CommandGuard.h.)
    try {
        // The dialog lives until the end of the try block, so the row's after step can still read
        // its members. It is called for every result and has to check for Accepted itself.
        std::unique_ptr<QDialog> dlg = e->create(parent);
        GuardScreenLoop(*dlg);
        const int result = runModal ? runModal(*dlg) : dlg->exec();
        if (e->after)
            e->after(*dlg, result);
    } catch (const CDbException& ex) {
        AfxMessageBox(OpenFailureText(caption, ex.Description()), MB_OK | MB_ICONWARNING);
    } catch (const std::exception& ex) {
        AfxMessageBox(OpenFailureText(caption, QString::fromLocal8Bit(ex.what())), MB_OK | MB_ICONWARNING);
    }
    return true;
}

QString OpenFailureText(const QString& caption, const QString& why)
{
    // The two-argument arg fills both places in one pass, so a "%1" or "%2" occurring inside the
    // caption or the reason is left as it is.
    return QStringLiteral("“%1”没有打开。\r\n%2").arg(caption, why);
}

bool CheckCompanyInfoRights()
{
    if (g_nRights == RIGHTS_ADMIN)
        return true;
    AfxMessageBox(QStringLiteral("无此操作权限!"), MB_OK | MB_ICONINFORMATION);
    return false;
}

} // namespace ScreenDispatcher

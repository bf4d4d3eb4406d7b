/*
 * Turns an open dialog into one line of text: its runtime class name, then the mode members that
 * tell apart different uses of the same class. One lambda appends each pair to a shared string,
 * and a run of independent casts decides which pairs apply. A dialog that matches no cast yields
 * its class name alone.
 */
#include "ScreenDescription.h"

#include "admin/MyQueryDlg.h"
#include "app/AboutDlg.h"
#include "app/ChatDlg.h"
#include "app/CompanyInfoDlg.h"
#include "app/NetworkSetupDlg.h"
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

// The order of the casts and of the add calls is part of the result, so reordering them changes
// the text for the same screen.
QString DescribeScreen(QDialog* dlg)
{
    // A null pointer gets its own text, since the metaObject call below would dereference it.
    if (!dlg)
        return QStringLiteral("(none)");
    QString d = QString::fromLatin1(dlg->metaObject()->className());
    // Appends to d by reference: a CStockInOutDlg with m_nMode 2 becomes "CStockInOutDlg
    // m_nMode=2". An empty value still leaves "name=".
    auto add = [&d](const char* name, const QString& value) {
        d += QLatin1Char(' ') + QLatin1String(name) + QLatin1Char('=') + value;
    };
    // qobject_cast gives null for other classes but also accepts subclasses, which would print
    // their own class name with these members.
    if (auto* x = qobject_cast<CStockInOutDlg*>(dlg))
        add("m_nMode", QString::number(x->m_nMode));
    if (auto* x = qobject_cast<CPurchaseDlg*>(dlg)) {
        add("m_strMode", x->m_strMode);
        add("m_strSplitCode", x->m_strSplitCode);
        add("m_strSplitName", x->m_strSplitName);
    }
    if (auto* x = qobject_cast<CSalesDlg*>(dlg)) {
        add("m_strMode", x->m_strMode);
        add("m_strEditCode", x->m_strEditCode);
    }
    if (auto* x = qobject_cast<COrderQueryDlg*>(dlg)) {
        add("m_strMode", x->m_strMode);
        add("m_strLineTable", x->m_strLineTable);
    }
    // Values go in unquoted, so spaces or "=" in the filter appear as they are.
    if (auto* x = qobject_cast<CSlipQueryDlg*>(dlg)) {
        add("m_strMode", x->m_strMode);
        add("m_strHeadTable", x->m_strHeadTable);
        add("m_strFilter", x->m_strFilter);
    }
    if (auto* x = qobject_cast<CSimpleTableDlg*>(dlg))
        add("m_strTable", x->m_strTable);
    if (auto* x = qobject_cast<CProdOrderQueryDlg*>(dlg))
        add("m_strMode", x->m_strMode);
    if (auto* x = qobject_cast<CProductCostDlg*>(dlg))
        add("m_strMode", x->m_strMode);
    if (auto* x = qobject_cast<CWorkshopDlg*>(dlg))
        add("m_nMode", QString::number(x->m_nMode));
    if (auto* x = qobject_cast<CMonthTableDlg*>(dlg))
        add("m_strTable", x->m_strTable);
    if (auto* x = qobject_cast<CMyQueryDlg*>(dlg))
        add("m_nMode", QString::number(x->m_nMode));
    if (auto* x = qobject_cast<CBasicDataDlg*>(dlg))
        add("m_strTable", x->m_strTable);
    if (auto* x = qobject_cast<CCompanyInfoDlg*>(dlg))
        add("m_strCompanyName", x->m_strCompanyName);
    return d;
}

// The one-product commands of the movement query: the running balance and its storage,
// stepping through the opener's list, and the production plan entry.
#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "save/StockModel.h"
#include "stock/PlanEntry.h"
#include "stock/StockQueryModel.h"

// Adds up the listed movements from 0 in list order: in 10, out 3, in 5 gives the balances 10, 7
// and 12. The order of the rows therefore decides the result, and filters on the direction are
// cleared first.
void CStockQueryModel::ComputeBalance()
{
    m_strQuery.clear();
    m_bInOnly = m_bOutOnly = false;
    const int rows = std::max(0, m_nRowCount - 1);
    // The figures kept from the fill replace the cell texts only while the rows are as filled and
    // their number still agrees; otherwise each quantity is parsed from its cell and the balance
    // written back as text.
    if (m_bRowsAsFilled && m_listed.size() == size_t(rows)) {
        // the figures the fill read; the column shows the balances through the row source
        m_balance.resize(size_t(rows));
        double b = 0;
        for (int i = 0; i < rows; ++i) {
            b += m_listed[size_t(i)].in ? m_listed[size_t(i)].qty : -m_listed[size_t(i)].qty;
            m_balance[size_t(i)] = b;
        }
    } else {
        double b = 0;
        for (int i = 1; i < m_nRowCount; ++i) {
            const double q = StockModel::Atof(CellText(i, MS_QTY));
            b += CellText(i, MS_DIRECTION) == StockModel::kIn ? q : -q;
            SetCellText(i, MS_BALANCE, BalanceText(b));
        }
    }
    if (m_pGrid)
        m_pGrid->Invalidate();
    m_ctl.saveBalanceEnabled = true;
}

bool CStockQueryModel::SaveBalance()
{
    if (!CheckWriteRight())
        return false;
    m_ctl.saveEnabled = false;
    // Having no movements to store is a success, not a failure, so the caller gets true.
    if (m_nRowCount <= 1)
        return true;
    // Switched off once saving starts; ComputeBalance switches it on again when there are new
    // balances to store.
    m_ctl.saveBalanceEnabled = false;
    QList<MovementEdits::Edit> edits;
    // Every edit names its movement by key and sets the balance field alone. Rows whose balance is
    // empty, for example before any computation, are left out.
    for (int i = 1; i < m_nRowCount; ++i) {
        const QString text = CellText(i, MS_BALANCE);
        if (!text.isEmpty())
            edits.append({CellText(i, MS_KEY).trimmed(), {}, {{m_szFieldName[MS_BALANCE], text}}});
    }
    const CSaveOutcome saved = MovementEdits::SaveListed(theApp.SaveContext(), *m_pRecordset, edits,
                                                         [this](const QString& key) { return FindMovement(key); });
    if (!saved) {
        AfxMessageBox(saved.message, MB_OK | MB_ICONWARNING);
        // Reads the rows afresh, so that the recordset does not go on holding values of the save
        // that failed.
        m_pRecordset->Requery();
        return false;
    }
    return true;
}

bool CStockQueryModel::NextProduct()
{
    if (!m_pSourceGrid)
        return false;
    // the product after the one the opener's list shows chosen, chosen there in its turn
    const int last = m_pSourceGrid->GetRows() - 1;
    const int row = m_pSourceGrid->GetChosenRow();
    // Row 0 of the opener's list holds the titles, so its products are rows 1 to last. Outside
    // that range, or already at the end, the command switches itself off.
    if (row < 1 || row >= last) {
        m_ctl.nextEnabled = false;
        return false;
    }
    // The choice moves down one row while the focus stays in its column.
    m_pSourceGrid->ChooseRow(row + 1, m_pSourceGrid->GetFocusedCell().col);
    m_ctl.prevEnabled = true;
    // Reaching the end disables the command at once: with 5 products, the step from row 4 to row 5
    // already does it.
    if (row + 1 == last)
        m_ctl.nextEnabled = false;
    return StepTo(row + 1);
}

bool CStockQueryModel::PrevProduct()
{
    if (!m_pSourceGrid)
        return false;
    const int row = m_pSourceGrid->GetChosenRow();
    // The mirror of NextProduct: row 1 is the first product, so from there no step back is
    // possible.
    if (row <= 1) {
        m_ctl.prevEnabled = false;
        return false;
    }
    m_pSourceGrid->ChooseRow(row - 1, m_pSourceGrid->GetFocusedCell().col);
    m_ctl.nextEnabled = true;
    if (row - 1 == 1)
        m_ctl.prevEnabled = false;
    return StepTo(row - 1);
}

bool CStockQueryModel::StepTo(int row)
{
    CGridCtrl& src = *m_pSourceGrid;
    // Columns are found by their title in row 0, so the opener's list may arrange them in its own
    // order. Column 0 is not searched, and -1 means the title is absent.
    auto column = [&](const QString& title) {
        for (int c = 1; c < src.GetCols(); ++c)
            if (src.GetCellText(0, c) == title)
                return c;
        return -1;
    };
    auto text = [&](const char* title, QString& member) {
        const int c = column(T(title));
        if (c > 0)
            member = src.GetCellText(row, c);
    };
    auto number = [&](const char* title) {
        const int c = column(T(title));
        return c > 0 ? StockModel::Atof(src.GetCellText(row, c)) : 0.0;
    };
    text("产品编码", m_strProductCode);
    text("产品类别", m_strCategory);
    text("产品名称", m_strProductName);
    text("单位", m_strUnit);
    text("仓库代号", m_strWarehouseCode);
    m_dStoreBase = number("门店基数");
    m_dWarehouseCount = number("仓库数");
    m_dShopCount = number("门店数");
    // Only a category containing 成品 can show the plan command, and only an operator with the
    // production right has it switched on here.
    if (!m_strCategory.contains(T("成品")))
        m_ctl.planVisible = false;
    else if (HasRight(RIGHT_PRODUCTION))
        m_ctl.planVisible = true;
    m_ctl.shopVisible = m_dShopCount != 0;
    // Takes no arguments, so the product's members must be set before this call, and the list
    // opened after it.
    BuildBaseQuery();
    try {
        // A running balance needs the movements in time order; 序号 settles the order within one
        // day.
        OpenList({}, {}, T(" order by 日期,序号"));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    FillGrid();
    ComputeBalance();
    // Must follow ComputeBalance, which clears m_strQuery.
    m_strQuery = m_strProductName;
    ShowProductControls();
    m_ctl.stocktakeVisible = m_ctl.stocktakeEnabled = true;
    return true;
}

bool CStockQueryModel::AddToPlan()
{
    // Two grid rows are the least that hold a movement, and the code and category are taken from
    // the first one, row 1.
    if (m_nPlanNextMonth < 1 || m_nRowCount < 2)
        return false;
    bool ok = false;
    const qlonglong code = CellText(1, MS_CODE).trimmed().toLongLong(&ok);
    if (!ok)
        return false; // the first row names no product
    try {
        PlanEntry::Write(*theApp.m_pConnection, code, CellText(1, MS_CATEGORY), m_nPlanNextMonth, m_today);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// 补平 (reconcile) and 盘点(初始化) (stocktake) of the product the movement query shows: the
// rules of ProductReconcile asked with message boxes, their outcome shown and the list
// read again.
#include "common/SaveBoxes.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "stock/ProductReconcile.h"
#include "stock/StockQueryModel.h"

namespace {

const SaveOutcomeIcons kIcons{0, 0, MB_ICONWARNING};

} // namespace

// Gathers the figures the query shows at this moment; both commands below pass the result to the
// rules, so a changed count must be in the members before this is called.
ProductReconcile::Product CStockQueryModel::ReconcileProduct() const
{
    ProductReconcile::Product p;
    p.code = ProductCodeParam().toLongLong();
    p.category = m_strCategory;
    p.name = m_strProductName;
    p.unit = m_strUnit;
    p.warehouseCode = m_strWarehouseCode;
    p.inQty = m_dInQty;
    p.outQty = m_dOutQty;
    p.warehouseCount = m_dWarehouseCount;
    p.shopCount = m_dShopCount;
    p.inOnly = m_bInOnly;
    p.outOnly = m_bOutOnly;
    p.today = m_today;
    // Grid row 0 is no movement, so the loop starts at 1, and each bill keeps its grid row number
    // beside its three texts.
    for (int i = 1; i < m_nRowCount; ++i)
        p.bills.append({i, CellText(i, MS_BILL), CellText(i, MS_DIRECTION), CellText(i, MS_WAREHOUSE_CODE)});
    return p;
}

bool CStockQueryModel::Reconcile()
{
    if (!OneProduct() || !CheckWriteRight())
        return false;
    CBoxQuestions ask;
    const ProductReconcile::Result r = ProductReconcile::Reconcile(theApp.SaveContext(), ReconcileProduct(), ask);
    ShowSaveOutcome(r.outcome, kIcons);
    using ProductReconcile::Done;
    // An added movement is the one result that changes the list, so it alone breaks out to the
    // reading below; the others return here with at most a control or the count adjusted.
    switch (r.done) {
    case Done::Nothing:
        return false;
    case Done::NotNeeded:
        m_ctl.reconcileEnabled = false;
        return true;
    case Done::CountsStored:
        m_ctl.reconcileEnabled = false;
        m_dWarehouseCount = r.warehouseCount; // the box shows what is stored
        return true;
    case Done::MovementAdded:
        break;
    }
    try {
        OpenList(QString()); // the product's movements in table order
        FillGrid();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

bool CStockQueryModel::Stocktake()
{
    if (!OneProduct() || !CheckWriteRight())
        return false;
    // The row count includes row 0, so 1 means no movements. With no warehouse count either, the
    // command is hidden before any question is asked.
    if (m_dWarehouseCount == 0 && m_nRowCount <= 1) {
        m_ctl.stocktakeVisible = false;
        return false;
    }
    CBoxQuestions ask;
    const CSaveOutcome done = ProductReconcile::Stocktake(theApp.SaveContext(), ReconcileProduct(), ask);
    ShowSaveOutcome(done, kIcons);
    // Without a save the list and the control stay as they are, so the command can be given again.
    if (!done.Saved())
        return false;
    OpenList(QString());
    FillGrid();
    m_ctl.stocktakeVisible = false;
    return true;
}

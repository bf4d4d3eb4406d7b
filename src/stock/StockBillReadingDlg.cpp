// 读订单 and 读进货单 of the stock bill screen: the rules of StockBillReading on the screen's
// lines, and the rows they give appended to (or replacing) the line grid.
#include "stock/StockInOutDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/SaveBoxes.h"
#include "save/SaveOutcome.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "stock/StockBillReading.h"

#include <QLineEdit>

namespace {

// Appends the bill's lines from index first on to the grid, each with its order change.
void AppendRows(CStockInOutDlg& dlg, const StockBillData& bill, int first)
{
    CChoiceGridCtrl& g = *dlg.m_pLineGrid;
    // m_lineOrderChange runs parallel to the data rows: entry row - 1 belongs to grid row row, as
    // row 0 is the heading. With three lines in the grid GetRows() is 4, so the list is brought to
    // 3 entries, missing ones filled with -1, and the first value appended below belongs to row 4.
    dlg.m_lineOrderChange.resize(g.GetRows() - 1, -1);
    for (int i = first; i < bill.lines.size(); ++i) {
        const int row = g.GetRows();
        g.ResizeRows(row + 1);
        g.SetRowPixels(row, 18);
        g.SetCellText(row, 0, QString::number(row));
        for (int p = 1; p <= SL_FIELD_COUNT; ++p)
            dlg.SetLineCell(row, p, bill.lines[i][p]);
        dlg.m_lineOrderChange << bill.lines[i].orderChange;
    }
    g.Invalidate();
}

void ShowResult(CStockInOutDlg& dlg, const StockReadResult& r)
{
    // The boxes come first, so that closing them cannot take the focus away from the edit again.
    for (const QString& m : r.messages)
        AfxMessageBox(m, MB_OK);
    if (r.clearFind)
        dlg.Edit(1098)->clear();
    if (r.focusFind)
        dlg.Edit(1098)->setFocus();
}

StockReadContext Context(const CStockInOutDlg& dlg)
{
    StockReadContext ctx;
    ctx.warehouseName = theApp.m_strWarehouseName;
    ctx.category = dlg.m_strCategory;
    ctx.dataDir = theApp.m_strDataDir;
    return ctx;
}

} // namespace

void CStockInOutDlg::OnReadOrder()
{
    UpdateData(true);
    StockBillData bill = BillData();
    // Lines before this index are in the grid already. With 3 lines before and 5 after the
    // reading, only indexes 3 and 4 are appended, as rows 4 and 5.
    const int first = int(bill.lines.size());
    StockReadResult r;
    try {
        CBoxQuestions ask;
        r = StockBillReading::ReadOrder(*theApp.m_pConnection, bill, Context(*this), m_strFind, ask);
    } catch (const CDbException& e) {
        // The reading worked on a local bill, so leaving here keeps the grid and m_orderChanges as
        // they were.
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    m_orderChanges = bill.orderChanges;
    AppendRows(*this, bill, first);
    // The reason field may have no column in the current layout, and m_strChoices has room for
    // CHOICE_COLUMNS columns only.
    const int col = m_lineLayout.fieldCol[SL_REASON];
    if (col > 0 && col < CHOICE_COLUMNS)
        for (const auto& [k, label] : r.reasonChoices)
            if (k >= 1 && k <= 49)
                m_pLineGrid->m_strChoices[col][k] = label;
    if (r.orderNo) {
        m_strDocNo = bill.docNo;
        m_bOrderNo = 1;
        UpdateData(false);
    }
    ShowResult(*this, r);
}

void CStockInOutDlg::OnReadGoodsReceipt()
{
    UpdateData(true);
    StockBillData bill = BillData();
    StockReadResult r;
    try {
        r = StockBillReading::ReadGoodsReceipt(*theApp.m_pConnection, bill, Context(*this), m_strFind);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // The old lines go only when new ones were read; a refusal leaves the grid alone. Rows and
    // order changes are emptied together, so that AppendRows starts both at the first data row.
    if (r.read) {
        m_pLineGrid->ResizeRows(1);
        m_lineOrderChange.clear();
        AppendRows(*this, bill, 0);
    }
    ShowResult(*this, r);
}

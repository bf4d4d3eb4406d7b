/*
 * Shows the two trade lists in grids and turns grid rows back into lines for deletion. The base
 * class opens the recordsets and computes the totals; SetUpGrid then derives columns from a
 * recordset's fields, and Fill writes its records below the title row. SetGrids must have been
 * called before any of this, as the grid pointers are used unchecked. Both print preparations
 * write the same global column flags, so each must run directly before its own print.
 */
#include "purchasing/TradeHistoryModel.h"

#include "common/GridCtrl.h"
#include "common/PrintGlobals.h"
#include "common/SaveBoxes.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/RecordFields.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"

#include <algorithm>

namespace {

constexpr unsigned kCentred = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;

} // namespace

CTradeHistoryModel::CTradeHistoryModel() = default;
CTradeHistoryModel::~CTradeHistoryModel() = default;

bool CTradeHistoryModel::PurchasesVisible() const
{
    return CTradeHistory::PurchasesVisible(g_nRights);
}

bool CTradeHistoryModel::SalesVisible() const
{
    return CTradeHistory::SalesVisible(g_nRights);
}

// Column 0 numbers the rows and column c shows field c, counted from 1, with two purchase fields
// swapped by PurchaseField. The grid is cut to its title row, so Fill has to follow.
void CTradeHistoryModel::SetUpGrid(CGridCtrl& grid, const CRecordset& rs, bool purchase)
{
    const int n = rs.GetFieldCount();
    grid.ResizeCols(n + 1);
    grid.ResizeRows(1);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    grid.SetCellsEditable(false);
    grid.SetBodyBkColor(purchase ? QColor(255, 255, 224) : QColor(204, 232, 207));
    for (int c = 0; c <= n; ++c) {
        const int k = purchase ? PurchaseField(c, n) : c;
        GRID_CELL cell;
        cell.nRow = 0;
        cell.nCol = c;
        cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
        cell.nFormat = kCentred;
        int width = 40;
        if (k == 0) {
            cell.strText = T("序号");
        } else {
            const CDbField& f = rs.GetField1(k);
            cell.strText = f.name;
            const int size = f.type == adDate ? 255 : f.definedSize;
            // The width is the larger of field size and title length in GBK bytes, at most 15,
            // times 10 pixels. A field of size 4 with a title of four Chinese characters (8 bytes)
            // gets 80; a date counts as 255 and gets 150.
            width = std::min(std::max(size, Gbk::ByteLength(f.name)), 15) * 10;
            // These fields are hidden by width 0 but keep their text; DeleteLine reads the line's
            // key from hidden column 1.
            if (k == 1 || k == 3 || k == 4 || k == 13 || k == 14)
                width = 0;
        }
        grid.SetCell(&cell);
        grid.SetColPixels(c, width);
    }
}

// Moves the recordset to its end. The row count it leaves includes the title: three records give
// 4, an empty list gives 1.
void CTradeHistoryModel::Fill(CGridCtrl& grid, CRecordset& rs, bool purchase)
{
    // Shrinking to the title row first drops the rows of the previous list before the new ones are
    // added.
    grid.ResizeRows(1);
    const int n = rs.GetFieldCount();
    grid.ResizeRows(rs.GetRecordCount() + 1);
    int r = 0;
    if (!rs.IsEmpty())
        rs.MoveFirst();
    for (; !rs.IsEmpty() && !rs.IsEOF(); rs.MoveNext()) {
        ++r;
        grid.SetRowPixels(r, 18);
        grid.SetCellText(r, 0, QString::number(r));
        for (int c = 1; c <= n; ++c) {
            GRID_CELL cell;
            cell.nRow = r;
            cell.nCol = c;
            cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
            cell.nFormat = kCentred;
            // PurchaseField counts fields from 1 and the recordset from 0, hence the -1.
            cell.strText = RecordFields::Text(rs, (purchase ? PurchaseField(c, n) : c) - 1);
            grid.SetCell(&cell);
        }
    }
    (purchase ? m_nPurchaseRows : m_nSalesRows) = r + 1;
}

// The lists are opened first because the grids take their columns from the open recordsets.
void CTradeHistoryModel::Open()
{
    OpenLists(*theApp.m_pConnection);
    SetUpGrid(*m_pPurchaseGrid, *m_pPurchaseRs, true);
    Fill(*m_pPurchaseGrid, *m_pPurchaseRs, true);
    SetUpGrid(*m_pSalesGrid, *m_pSalesRs, false);
    Fill(*m_pSalesGrid, *m_pSalesRs, false);
}

// An invalid date returns before either grid is touched, so the previous rows stay on screen.
bool CTradeHistoryModel::Query()
{
    if (!QueryPeriod(*theApp.m_pConnection))
        return false;
    Fill(*m_pPurchaseGrid, *m_pPurchaseRs, true);
    Fill(*m_pSalesGrid, *m_pSalesRs, false);
    return true;
}

void CTradeHistoryModel::OutsourcedSwitch(bool ticked)
{
    SwitchOutsourced(*theApp.m_pConnection, ticked);
    // The columns are built again because the list now comes from another table, whose fields need
    // not match.
    SetUpGrid(*m_pPurchaseGrid, *m_pPurchaseRs, true);
    Fill(*m_pPurchaseGrid, *m_pPurchaseRs, true);
}

bool CTradeHistoryModel::DeleteLine(int purchaseRow, int salesRow)
{
    // A valid purchase row wins over a sales row. The upper bound rejects a focus outside the
    // filled rows: with a count of 4, rows 1 to 3 are accepted.
    const bool purchase = purchaseRow >= 1 && purchaseRow < m_nPurchaseRows;
    const bool sales = !purchase && salesRow >= 1 && salesRow < m_nSalesRows;
    if (!purchase && !sales) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    CGridCtrl& grid = purchase ? *m_pPurchaseGrid : *m_pSalesGrid;
    const int row = purchase ? purchaseRow : salesRow;
    // the line by its key (the grid's 序号 column)
    CBoxQuestions ask;
    // The key comes from column 1, not from the running number in column 0, which changes with
    // each refill.
    const CSaveOutcome deleted = CTradeHistory::DeleteLine(purchase, grid.GetCellText(row, 1).trimmed(), g_nRights, ask);
    ShowSaveOutcome(deleted, {0, MB_ICONINFORMATION, MB_ICONWARNING});
    if (!deleted)
        return false;
    // The whole list is written again, which closes the gap and renumbers the rows.
    Fill(grid, purchase ? *m_pPurchaseRs : *m_pSalesRs, purchase);
    return true;
}

void CTradeHistoryModel::PreparePurchasePrint()
{
    m_pPurchaseGrid->SetWindowText(T("进货单明细"));
    // The flags are global and may still hold the columns of the other list.
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    const int n = m_pPurchaseGrid->GetCols() - 1;
    // These are field numbers, so each is looked up through PurchaseField: in a list of 19 or more
    // fields, field 19 is printed from column 10.
    for (int k : {5, 6, 7, 8, 9, 17, 19})
        for (int c = 1; c <= n; ++c)
            if (PurchaseField(c, n) == k)
                g_nPrintColumn[c] = 1;
}

void CTradeHistoryModel::PrepareSalesPrint()
{
    CGridCtrl& grid = *m_pSalesGrid;
    const QString widthFile = SalesWidthFile(theApp.m_strDataDir);
    const int n = grid.GetCols() - 1;
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(widthFile, &ok);
    if (ok) {
        // The part before the first semicolon is the width, so "80;x" gives 80; text that is no
        // number gives 0 and hides the column. Columns beyond the last line of the file keep their
        // width.
        for (int i = 0; i <= n && i < lines.size(); ++i)
            grid.SetColPixels(i, std::max(0, lines[i].section(QLatin1Char(';'), 0, 0).trimmed().toInt()));
    } else {
        // Without a readable file the current widths are written out, one per column, as the
        // starting point for later prints.
        QStringList widths;
        for (int i = 0; i <= n; ++i)
            widths << QString::number(grid.GetColPixels(i));
        TextFile::WriteLines(widthFile, widths, LineEnd::CrCrLf);
    }
    grid.SetWindowText(T("销货单明细"));
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    // Sales columns follow the field order, so the numbers are used directly; those beyond the
    // last column are skipped.
    for (int c : {5, 6, 7, 8, 9, 18, 20})
        if (c <= n)
            g_nPrintColumn[c] = 1;
}

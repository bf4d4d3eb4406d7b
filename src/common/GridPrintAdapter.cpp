/*
 * Lets the grid printer read a CGridCtrl through IGridPrintSource. The source holds only a
 * reference and asks the control anew at each call, so the control must outlive it. The pointer
 * overloads wrap the grid in such a source and pass it to the printer's own functions; the
 * reference overloads go through the pointer ones.
 */
#include "common/GridPrintAdapter.h"

#include "common/GridCtrl.h"
#include "common/GridPrint.h"
#include "common/GridRowsTaken.h"

// Counts the header, which the layout reads as row 0: a grid with data has at least 2 rows.
int CGridCtrlPrintSource::GetRows() const
{
    return m_grid.GetRows();
}

int CGridCtrlPrintSource::GetCols() const
{
    return m_grid.GetCols();
}

QString CGridCtrlPrintSource::GetCellText(int row, int col) const
{
    return m_grid.GetCellText(row, col);
}

int CGridCtrlPrintSource::GetColPixels(int col) const
{
    return m_grid.GetColPixels(col);
}

// Hidden means no width: a column dragged to 0 pixels is not printed either.
bool CGridCtrlPrintSource::IsColHidden(int col) const
{
    return m_grid.GetColPixels(col) <= 0;
}

QString CGridCtrlPrintSource::GetTitle() const
{
    return m_grid.GetWindowText();
}

bool CGridCtrlPrintSource::IsStillFilling() const
{
    return m_grid.IsStillFilling();
}

// The modes are ignored, so the choice of columns does not narrow what is taken.
std::unique_ptr<IGridPrintSource> CGridCtrlPrintSource::TakeRows(const int*) const
{
    return std::make_unique<CGridRowsTaken>(m_grid);
}

bool PrintGrid(CGridCtrl* pGrid, const QString& strText1, const QString& strText2, const QString& strText3)
{
    if (!pGrid)
        return false;
    // The temporary source lives until the call returns, which covers the whole print.
    return PrintGrid(CGridCtrlPrintSource(*pGrid), strText1, strText2, strText3, pGrid->window());
}

bool PreviewGrid(CGridCtrl* pGrid, const QString& strText1, const QString& strText2, const QString& strText3)
{
    if (!pGrid)
        return false;
    return PreviewGrid(CGridCtrlPrintSource(*pGrid), strText1, strText2, strText3, pGrid->window());
}

bool PrintGrid(CGridCtrl& grid, const QString& strText1, const QString& strText2, const QString& strText3)
{
    return PrintGrid(&grid, strText1, strText2, strText3);
}

bool PreviewGrid(CGridCtrl& grid, const QString& strText1, const QString& strText2, const QString& strText3)
{
    return PreviewGrid(&grid, strText1, strText2, strText3);
}

void PrintGridPage(QPainter* pDC, CGridCtrl* pGrid, int nFirstRow, int nEndRow, const QString& strTitle, int nLeft,
                   int nTop, const QString& strText1, const QString& strText2, bool bFillEmpty,
                   const QString& strText3)
{
    if (!pGrid)
        return;
    PrintGridPage(pDC, CGridCtrlPrintSource(*pGrid), nFirstRow, nEndRow, strTitle, nLeft, nTop, strText1, strText2,
                  bFillEmpty, strText3);
}

#pragma once
// The grid control as a source of the grid printer.

#include "common/GridPrintSource.h"

class CGridCtrl;

class CGridCtrlPrintSource : public IGridPrintSource {
public:
    explicit CGridCtrlPrintSource(const CGridCtrl& grid) : m_grid(grid) {}
    int GetRows() const override;
    int GetCols() const override;
    QString GetCellText(int row, int col) const override;
    int GetColPixels(int col) const override;
    bool IsColHidden(int col) const override;
    QString GetTitle() const override; // the grid's window text
    bool IsStillFilling() const override;
    // The grid's cells kept as they are (common/GridRowsTaken.h): nothing is copied.
    std::unique_ptr<IGridPrintSource> TakeRows(const int* modes) const override;

private:
    const CGridCtrl& m_grid;
};

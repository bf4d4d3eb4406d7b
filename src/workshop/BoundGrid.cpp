// The grids of the workshop screens' list bindings.
#include "workshop/BoundGrid.h"

#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "workshop/GridBinding.h"

CChoiceGridCtrl* NewBoundGrid(QWidget* screen, int id, bool editable, CGridBinding& binding, const QColor& colour)
{
    auto* grid = new CChoiceGridCtrl(screen);
    SetDlgCtrlID(grid, id);
    grid->SetCellsEditable(editable);
    // Pointer and colour go straight into the binding's fields, so a second call with the same
    // binding replaces both.
    binding.m_pGrid = grid;
    binding.m_colour = colour;
    return grid;
}

void ReleaseBoundGrids(std::initializer_list<CGridCtrl*> grids)
{
    // No pointer is tested, so the list must not hold a null grid.
    for (CGridCtrl* grid : grids)
        grid->ResizeRows(1);
}

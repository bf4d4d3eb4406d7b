#pragma once
// The grids of the workshop screens' list bindings: made with their control id and
// editability and handed to their binding, and cut back when the screen closes.

#include <initializer_list>

class CChoiceGridCtrl;
class CGridBinding;
class CGridCtrl;
class QColor;
class QWidget;

// A choice grid on the screen under control id `id`, its cells editable or not, shown
// through the binding with the binding's background `colour`.
CChoiceGridCtrl* NewBoundGrid(QWidget* screen, int id, bool editable, CGridBinding& binding, const QColor& colour);

// The grids' row sources read their bindings' recordsets: each grid is cut to its header row
// before the bindings go.
void ReleaseBoundGrids(std::initializer_list<CGridCtrl*> grids);

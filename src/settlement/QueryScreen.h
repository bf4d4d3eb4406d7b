#pragma once
// Control helpers shared by the query screens (bills and orders): they find a control of
// the screen by its control id and leave it alone when the layout has none.

class QPushButton;
class QWidget;

namespace QueryScreen {

// The push button with the control id, or nullptr.
QPushButton* Button(const QWidget* dlg, int id);
void Show(const QWidget* dlg, int id, bool shown);
void Enable(const QWidget* dlg, int id, bool enabled);

} // namespace QueryScreen

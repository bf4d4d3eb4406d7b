#pragma once
// Control ids and notification headers of the dialogs.
//
// The screens address their controls by the numeric ids of their layouts (grid 1001,
// button 1002 …) and tell their owners about events with a notification record that
// starts with the sender, the sender's id and a code. A widget carries its id as a
// property, so that any dialog can find its controls by id.

#include <QString>

class QWidget;

// Header of every notification record (grid, splitter bar).
struct NMHDR {
    QWidget* hwndFrom = nullptr; // the sending control
    int idFrom = 0;              // its control id
    int code = 0;                // the notification code
};

// Gives a widget its control id (0 = none).
void SetDlgCtrlID(QWidget* widget, int id);
// The widget's control id; 0 when it has none or widget is null.
int GetDlgCtrlID(const QWidget* widget);
// The child (at any depth) of parent with the control id, or nullptr.
QWidget* FindDlgItem(const QWidget* parent, int id);

class QDialogButtonBox;
class QPushButton;
// The 确定/取消 pair of a dialog: ids 1 and 2 (IDOK, IDCANCEL), 确定 the default button.
QDialogButtonBox* MakeOkCancelButtons(QWidget* parent, QPushButton** ok, QPushButton** cancel);

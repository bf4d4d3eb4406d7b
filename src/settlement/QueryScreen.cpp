/*
 * Each call looks its control up through FindDlgItem and does nothing on null; Button also returns
 * nullptr when the control is no QPushButton.
 */
#include "settlement/QueryScreen.h"

#include "common/DlgItem.h"

#include <QPushButton>

namespace QueryScreen {

QPushButton* Button(const QWidget* dlg, int id)
{
    return qobject_cast<QPushButton*>(FindDlgItem(dlg, id));
}

void Show(const QWidget* dlg, int id, bool shown)
{
    if (QWidget* w = FindDlgItem(dlg, id))
        w->setVisible(shown);
}

void Enable(const QWidget* dlg, int id, bool enabled)
{
    if (QWidget* w = FindDlgItem(dlg, id))
        w->setEnabled(enabled);
}

} // namespace QueryScreen

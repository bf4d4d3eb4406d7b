#include "workshop/WorkshopDlg.h"

#include "app/core/Placeholder.h"

CWorkshopDlg::CWorkshopDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("车间"));
}

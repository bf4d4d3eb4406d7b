#include "workshop/WorkshopDlg.h"

#include "common/Placeholder.h"

CWorkshopDlg::CWorkshopDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("车间"));
}

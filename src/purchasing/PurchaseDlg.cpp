#include "purchasing/PurchaseDlg.h"

#include "app/core/Placeholder.h"

CPurchaseDlg::CPurchaseDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("进货"));
}

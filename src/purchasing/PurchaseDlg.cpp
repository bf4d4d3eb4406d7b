#include "purchasing/PurchaseDlg.h"

#include "common/Placeholder.h"

CPurchaseDlg::CPurchaseDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("进货"));
}

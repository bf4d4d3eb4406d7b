#include "sales/SalesDlg.h"

#include "app/core/Placeholder.h"

CSalesDlg::CSalesDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("销售"));
}

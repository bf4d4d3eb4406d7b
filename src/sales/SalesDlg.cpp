#include "sales/SalesDlg.h"

#include "common/Placeholder.h"

CSalesDlg::CSalesDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("销售"));
}

#include "workshop/ProductCostDlg.h"

#include "common/Placeholder.h"

CProductCostDlg::CProductCostDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("产品构成"));
}

#include "purchasing/PurchasePlanDlg.h"

#include "common/Placeholder.h"

CPurchasePlanDlg::CPurchasePlanDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("修改采购计划"));
}

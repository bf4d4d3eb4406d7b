#include "purchasing/PurchasePlanGenDlg.h"

#include "app/core/Placeholder.h"

CPurchasePlanGenDlg::CPurchasePlanGenDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("生成采购计划"));
}

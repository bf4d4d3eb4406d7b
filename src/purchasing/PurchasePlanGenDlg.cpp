#include "purchasing/PurchasePlanGenDlg.h"

#include "common/Placeholder.h"

CPurchasePlanGenDlg::CPurchasePlanGenDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("生成采购计划"));
}

#include "production/ProductionPlanDlg.h"

#include "app/core/Placeholder.h"

CProductionPlanDlg::CProductionPlanDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("生产计划"));
}

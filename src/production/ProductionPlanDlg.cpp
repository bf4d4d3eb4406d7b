#include "production/ProductionPlanDlg.h"

#include "common/Placeholder.h"

CProductionPlanDlg::CProductionPlanDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("生产计划"));
}

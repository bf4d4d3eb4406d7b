#include "workshop/ProcessWageDlg.h"

#include "app/core/Placeholder.h"

CProcessWageDlg::CProcessWageDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("工序-工资"));
}

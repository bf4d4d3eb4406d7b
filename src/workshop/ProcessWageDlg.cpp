#include "workshop/ProcessWageDlg.h"

#include "common/Placeholder.h"

CProcessWageDlg::CProcessWageDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("工序-工资"));
}

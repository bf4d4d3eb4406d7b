#include "staff/EmployeeInfoDlg.h"

#include "app/core/Placeholder.h"

CEmployeeInfoDlg::CEmployeeInfoDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("员工统计"));
}

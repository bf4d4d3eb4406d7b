#include "staff/EmployeeInfoDlg.h"

#include "common/Placeholder.h"

CEmployeeInfoDlg::CEmployeeInfoDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("员工统计"));
}

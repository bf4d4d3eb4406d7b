#include "staff/MonthTableDlg.h"

#include "common/Placeholder.h"

CMonthTableDlg::CMonthTableDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("月报表"));
}

#include "app/CompanyInfoDlg.h"

#include "app/core/Placeholder.h"

CCompanyInfoDlg::CCompanyInfoDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("公司信息"));
}

#include "app/CompanyInfoDlg.h"

#include "common/Placeholder.h"

CCompanyInfoDlg::CCompanyInfoDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("公司信息"));
}

#include "masterdata/BasicDataDlg.h"

#include "common/Placeholder.h"

CBasicDataDlg::CBasicDataDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("基础资料"));
}

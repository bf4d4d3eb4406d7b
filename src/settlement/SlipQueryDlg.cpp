#include "settlement/SlipQueryDlg.h"

#include "common/Placeholder.h"

CSlipQueryDlg::CSlipQueryDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("单据查询"));
}

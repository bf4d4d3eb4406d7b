#include "production/ProdOrderQueryDlg.h"

#include "common/Placeholder.h"

CProdOrderQueryDlg::CProdOrderQueryDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("订单查询"));
}

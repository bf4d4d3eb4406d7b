#include "production/ProdOrderQueryDlg.h"

#include "app/core/Placeholder.h"

CProdOrderQueryDlg::CProdOrderQueryDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("订单查询"));
}

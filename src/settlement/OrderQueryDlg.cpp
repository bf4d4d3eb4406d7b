#include "settlement/OrderQueryDlg.h"

#include "common/Placeholder.h"

COrderQueryDlg::COrderQueryDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("订单查询"));
}

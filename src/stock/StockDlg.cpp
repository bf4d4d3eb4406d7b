#include "stock/StockDlg.h"

#include "common/Placeholder.h"

CStockDlg::CStockDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("库存"));
}

#include "stock/StockDlg.h"

#include "app/core/Placeholder.h"

CStockDlg::CStockDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("库存"));
}

#include "stock/StockQueryDlg.h"

#include "app/core/Placeholder.h"

CStockQueryDlg::CStockQueryDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("出入库查询"));
}

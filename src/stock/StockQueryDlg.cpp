#include "stock/StockQueryDlg.h"

#include "common/Placeholder.h"

CStockQueryDlg::CStockQueryDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("出入库查询"));
}

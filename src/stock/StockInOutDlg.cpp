#include "stock/StockInOutDlg.h"

#include "common/Placeholder.h"

CStockInOutDlg::CStockInOutDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("出入库单"));
}

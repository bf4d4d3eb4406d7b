#include "masterdata/ProductCatalogDlg.h"

#include "common/Placeholder.h"

CProductCatalogDlg::CProductCatalogDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("产品名称管理"));
}

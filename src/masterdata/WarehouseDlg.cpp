#include "masterdata/WarehouseDlg.h"

#include "app/core/Placeholder.h"

CWarehouseDlg::CWarehouseDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("仓库"));
}

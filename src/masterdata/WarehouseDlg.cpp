#include "masterdata/WarehouseDlg.h"

#include "common/Placeholder.h"

CWarehouseDlg::CWarehouseDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("仓库"));
}

#include "finance/SimpleTableDlg.h"

#include "app/core/Placeholder.h"

CSimpleTableDlg::CSimpleTableDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("表格"));
}

#include "finance/SimpleTableDlg.h"

#include "common/Placeholder.h"

CSimpleTableDlg::CSimpleTableDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("表格"));
}

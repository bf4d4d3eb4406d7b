#include "finance/FinanceLedgerDlg.h"

#include "app/core/Placeholder.h"

CFinanceLedgerDlg::CFinanceLedgerDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("财务"));
}

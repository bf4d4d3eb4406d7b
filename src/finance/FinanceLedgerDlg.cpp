#include "finance/FinanceLedgerDlg.h"

#include "common/Placeholder.h"

CFinanceLedgerDlg::CFinanceLedgerDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("财务"));
}

#include "finance/TodayAccountDlg.h"

#include "app/core/Placeholder.h"

CTodayAccountDlg::CTodayAccountDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("今日明细"));
}

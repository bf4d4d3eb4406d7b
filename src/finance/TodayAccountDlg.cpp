#include "finance/TodayAccountDlg.h"

#include "common/Placeholder.h"

CTodayAccountDlg::CTodayAccountDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("今日明细"));
}

#include "app/NetworkSetupDlg.h"

#include "common/Placeholder.h"

CNetworkSetupDlg::CNetworkSetupDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("设置网络"));
}

#include "app/NetworkSetupDlg.h"

#include "app/core/Placeholder.h"

CNetworkSetupDlg::CNetworkSetupDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("设置网络"));
}

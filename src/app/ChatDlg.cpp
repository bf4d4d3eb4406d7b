#include "app/ChatDlg.h"

#include "common/Placeholder.h"

CChatDlg::CChatDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("聊天"));
}

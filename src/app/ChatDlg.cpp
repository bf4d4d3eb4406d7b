#include "app/ChatDlg.h"

#include "app/core/Placeholder.h"

CChatDlg::CChatDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("聊天"));
}

#include "app/AboutDlg.h"

#include "common/Placeholder.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("关于本软件"));
}

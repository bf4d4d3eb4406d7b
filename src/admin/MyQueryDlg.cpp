#include "admin/MyQueryDlg.h"

#include "app/core/Placeholder.h"

CMyQueryDlg::CMyQueryDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("我的查询"));
}

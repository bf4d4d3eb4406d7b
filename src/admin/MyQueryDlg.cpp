#include "admin/MyQueryDlg.h"

#include "common/Placeholder.h"

CMyQueryDlg::CMyQueryDlg(QWidget* parent)
    : QDialog(parent)
{
    SetUpPlaceholderDialog(this, QStringLiteral("我的查询"));
}

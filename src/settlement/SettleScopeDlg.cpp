/*
 * Builds two radio buttons and an accept/reject box in the constructor, while DoModal copies
 * m_nScope into the radio buttons before exec and back out of them after acceptance.
 */
#include "settlement/SettleScopeDlg.h"

#include "common/DlgItem.h"
#include "core/MessageBox.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CSettleScopeDlg::CSettleScopeDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("结帐选择"));
    auto* layout = new QVBoxLayout(this);
    m_pOne = new QRadioButton(QStringLiteral("只结当前选中的行"), this);
    m_pAll = new QRadioButton(QStringLiteral("结当前显示的所有行"), this);
    SetDlgCtrlID(m_pOne, 1077);
    SetDlgCtrlID(m_pAll, 1078);
    layout->addWidget(m_pOne);
    layout->addWidget(m_pAll);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int CSettleScopeDlg::DoModal()
{
    // An installed hook decides alone: the radio buttons are neither set nor read on this path.
    if (ModalHookSet())
        return ModalHookSet()(*this);
    m_pOne->setChecked(m_nScope == 0);
    m_pAll->setChecked(m_nScope == 1);
    // Leaves m_nScope untouched, so a cancelled change is forgotten when the dialog runs again.
    if (exec() != QDialog::Accepted)
        return IDCANCEL;
    m_nScope = m_pAll->isChecked() ? 1 : 0;
    return IDOK;
}


/*
 * Runs a two-field value prompt whose captions, visibility and focus depend on m_nMode. The opener
 * fills the public members before DoModal; OnInitDialog copies them into the edits, and OnOK
 * copies the edits back before it closes with IDOK. The same members therefore carry the input and
 * the result, and a cancel that bypasses OnOK leaves them as the opener set them.
 */
#include "common/AmountDlg.h"

#include "core/MessageBox.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AmountForm AmountFormFor(int mode)
{
    switch (mode) {
    case 2:
        return {QStringLiteral("数量"), QStringLiteral("数量"), QStringLiteral("单位"), false, true, false};
    case 3:
        return {QStringLiteral("修改价格"), QStringLiteral("原价格"), QStringLiteral("新价格"), true, false, true};
    default:
        return {QStringLiteral("金额"), QStringLiteral("金额"), QStringLiteral("单位"), false, true, false};
    }
}

CAmountDlg::CAmountDlg(QWidget* pParent) : CResizableDlg(IDD, pParent)
{
    m_bShowGrip = false;
    setWindowTitle(QStringLiteral("金额"));
    m_label1 = new QLabel(QStringLiteral("金额"), this);
    m_edit1 = new QLineEdit(this);
    m_label2 = new QLabel(QStringLiteral("单位"), this);
    m_edit2 = new QLineEdit(this);
    SetDlgCtrlID(m_label1, 1007);
    SetDlgCtrlID(m_edit1, 1006);
    SetDlgCtrlID(m_label2, 1083);
    SetDlgCtrlID(m_edit2, 1072);
    m_label1->setBuddy(m_edit1);
    m_label2->setBuddy(m_edit2);
    m_label2->hide();
    m_edit2->hide();

    auto* fields = new QGridLayout;
    fields->addWidget(m_label1, 0, 0);
    fields->addWidget(m_edit1, 0, 1);
    fields->addWidget(m_label2, 1, 0);
    fields->addWidget(m_edit2, 1, 1);

    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QDialogButtonBox* buttons = MakeOkCancelButtons(this, &ok, &cancel);
    ConnectCommand(ok, this, &CAmountDlg::OnOK);
    ConnectCommand(cancel, this, &CAmountDlg::OnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

bool CAmountDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    const AmountForm form = AmountFormFor(m_nMode);
    setWindowTitle(form.caption);
    m_label1->setText(form.label1);
    m_label2->setText(form.label2);
    m_label2->setVisible(form.secondShown);
    m_edit2->setVisible(form.secondShown);
    m_edit1->setEnabled(form.firstEnabled);
    m_edit1->setText(m_strValue);
    m_edit2->setText(m_strValue2);
    // Mode 3 disables the first edit, and a disabled widget can't take the keyboard, so focus goes
    // to the second. Selecting the text lets typing replace it.
    QLineEdit* focus = form.focusSecond ? m_edit2 : m_edit1;
    focus->setFocus();
    focus->selectAll();
    return false; // the focus is set
}

void CAmountDlg::OnOK()
{
    // Both edits are read in every mode, so a hidden or disabled one hands back the text
    // OnInitDialog put there.
    m_strValue = m_edit1->text();
    m_strValue2 = m_edit2->text();
    EndDialog(IDOK);
}

int CAmountDlg::DoModal()
{
    // The hook stands in for the base DoModal, so OnInitDialog is called here to give the hook a
    // form already filled for its mode.
    if (ModalHookSet()) {
        OnInitDialog();
        return ModalHookSet()(*this);
    }
    return CResizableDlg::DoModal();
}


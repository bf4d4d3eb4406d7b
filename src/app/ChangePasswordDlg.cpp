// The password box.
#include "app/ChangePasswordDlg.h"

#include "core/MessageBox.h"
#include "core/Operators.h"
#include "core/VendaronApp.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

// The application object is held by reference and must outlive the box.
CChangePasswordDlg::CChangePasswordDlg(CVendaronApp& app, QWidget* parent) : QDialog(parent), m_app(app)
{
    setWindowTitle(QStringLiteral("修改密码"));
    m_pOld = new QLineEdit(this);
    m_pNew = new QLineEdit(this);
    m_pConfirm = new QLineEdit(this);
    for (QLineEdit* e : {m_pOld, m_pNew, m_pConfirm})
        e->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("原密码"), m_pOld);
    form->addRow(QStringLiteral("新密码"), m_pNew);
    form->addRow(QStringLiteral("确认新密码"), m_pConfirm);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    // Goes to OnOK and not straight to accept, because the box may close as accepted only after
    // the password has been changed.
    connect(buttons, &QDialogButtonBox::accepted, this, &CChangePasswordDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_pOld->setFocus();
}

// A database error arrives as an exception, a rejected entry as a refusal text. Both return before
// accept, so the box stays open with the entries as typed.
void CChangePasswordDlg::OnOK()
{
    Operators::PasswordChange r;
    try {
        r = Operators::ChangePassword(*m_app.m_pConnection, m_app.m_strUser, m_pOld->text(), m_pNew->text(),
                                      m_pConfirm->text());
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
        return;
    }
    // Only a refusal about the old password puts the focus there; one about any other field, the
    // confirmation included, goes to the new password.
    if (!r.refusal.isEmpty()) {
        AfxMessageBox(r.refusal);
        (r.field == Operators::PasswordField::Old ? m_pOld : m_pNew)->setFocus();
        return;
    }
    accept();
}

// Accept, reject and Escape all end here, so the typed passwords are wiped however the box closes,
// even if the dialog object lives on.
void CChangePasswordDlg::done(int result)
{
    for (QLineEdit* e : {m_pOld, m_pNew, m_pConfirm})
        e->clear();
    QDialog::done(result);
}

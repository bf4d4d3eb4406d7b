/*
 * Collects the old password and the new one twice; OnOK submits them and closes the box only on
 * success, while done empties the edits on every way out.
 */
#pragma once
// The password box "修改密码": the logged-in operator changes his own password.

#include <QDialog>

class CVendaronApp;
class QLineEdit;

class CChangePasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit CChangePasswordDlg(CVendaronApp& app, QWidget* parent = nullptr);

    void OnOK();

    QLineEdit* OldEdit() const { return m_pOld; }
    QLineEdit* NewEdit() const { return m_pNew; }
    QLineEdit* ConfirmEdit() const { return m_pConfirm; }

protected:
    void done(int result) override;

private:
    CVendaronApp& m_app;
    QLineEdit* m_pOld;
    QLineEdit* m_pNew;
    QLineEdit* m_pConfirm;
};

#pragma once
// The login box "登录": operator, password, server and account set. Its rules live in
// CLoginService and AccountSets; the box only shows and collects.

#include <QDialog>

class CVendaronApp;
class CHoverButton;
class CLoginService;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLoginDlg(CVendaronApp& app, QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // Results (and, for m_strServer, the input) of the box.
    int m_nRights = 0;
    QString m_strLastUser;
    QString m_strOperator;
    QString m_strPassword; // emptied when the box closes
    QString m_strServer;
    bool m_bOtherSet = false;
    QString m_strSetName;

    // Fills the box; run by exec() through showEvent, and by tests directly.
    void OnInitDialog();
    void OnOK();
    void OnOtherSet();
    void OnSetNameEdit(const QString& text);
    void OnSetNameSelect(int index);
    void OnLeaveNetwork();

    // The controls, for tests.
    QComboBox* OperatorList() const { return m_pOperator; }
    QLineEdit* PasswordEdit() const { return m_pPassword; }
    QComboBox* SetList() const { return m_pSetList; }
    QCheckBox* OtherSetBox() const { return m_pOtherSet; }
    QGroupBox* LoginGroup() const { return m_pGroup; }
    CHoverButton* OkButton() const { return m_pOK; }
    QPushButton* LeaveNetworkButton() const { return m_pPicture; }

    // The question before 离开网络 removes the server's address.
    static QString LeaveNetworkQuestion();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void UpdateData(bool fromControls);
    void FillOperators();
    void CheckServerChanged();

    CVendaronApp& m_app;
    CLoginService* m_pService;
    bool m_bInitialised = false;
    QString m_strConnectedServer; // the server text the connection was opened for

    QComboBox* m_pOperator;
    QLineEdit* m_pPassword;
    QLineEdit* m_pServer;
    QCheckBox* m_pOtherSet;
    QComboBox* m_pSetList;
    QGroupBox* m_pGroup;
    CHoverButton* m_pOK;
    CHoverButton* m_pCancel;
    QPushButton* m_pPicture;
};

// Runs the login box modally and, on OK, hands its results to the application: data
// folder, account-set prefix, rights word and operator (the typed password is not kept).
// False when the operator cancelled.
bool RunLoginDialog(CVendaronApp& app);

#pragma once
// The company information dialog "公司信息" (administrator only): the company title
// ("Info.txt") and the address ("公司地址.txt") in the data folder. Enter neither closes
// the dialog nor saves; Ctrl+Enter breaks an address line.
//
//   CCompanyInfoDlg dlg(frame);
//   dlg.m_strCompanyName = theApp.m_strCompany;
//   if (dlg.exec() == QDialog::Accepted) theApp.m_strCompany = dlg.m_strCompanyName;

#include <QDialog>
#include <QString>

class QLineEdit;
class QPlainTextEdit;

class CCompanyInfoDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 139 };
    explicit CCompanyInfoDlg(QWidget* parent = nullptr);

    // Refuses a non-administrator ("无此操作权限!", false); reads both files.
    bool OnInitDialog();
    // Runs OnInitDialog first; a refusal returns Rejected without showing the dialog.
    int exec() override;
    // 确定: writes both files; a refusal or a failed write is shown and the dialog stays.
    void OnOK();

    // the company title, set by the opener and read back after Accepted
    QString m_strCompanyName;
    // the address, lines separated by "\r\n"
    QString m_strAddress;

    QLineEdit* NameEdit() const { return m_pName; }
    QPlainTextEdit* AddressEdit() const { return m_pAddress; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_pName;
    QPlainTextEdit* m_pAddress;
};

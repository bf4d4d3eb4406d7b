#pragma once
// The company information dialog.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>
#include <QString>

class CCompanyInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCompanyInfoDlg(QWidget* parent = nullptr);

    // the company title, set by the opener and read back after IDOK
    QString m_strCompanyName;
};

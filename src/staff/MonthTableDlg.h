#pragma once
// The monthly table screen.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>
#include <QString>

class CMonthTableDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMonthTableDlg(QWidget* parent = nullptr);

    // the table shown, also the window title
    QString m_strTable;
};

#pragma once
// Today's accounts screen.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>

class CTodayAccountDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTodayAccountDlg(QWidget* parent = nullptr);
};

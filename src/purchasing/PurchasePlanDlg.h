#pragma once
// The purchase-plan editor.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>

class CPurchasePlanDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPurchasePlanDlg(QWidget* parent = nullptr);
};

#pragma once
// The workshop screen (dispatch and acceptance of process work).
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>

class CWorkshopDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWorkshopDlg(QWidget* parent = nullptr);

    // set by the opener: 1 派工, 2 验收, 3 配件派工, 4 配件验收
    int m_nMode = 0;
};

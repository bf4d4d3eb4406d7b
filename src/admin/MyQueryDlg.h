#pragma once
// The free SQL query screen.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>

class CMyQueryDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMyQueryDlg(QWidget* parent = nullptr);

    // 1 when opened from the navigation (我的查询)
    int m_nMode = 0;
};

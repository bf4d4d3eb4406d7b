#pragma once
// The stock-in and stock-out bill screen.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>

class CStockInOutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStockInOutDlg(QWidget* parent = nullptr);

    // set by the opener: 1 stock-in bills (入库), 2 stock-out bills (出库)
    int m_nMode = 0;
};

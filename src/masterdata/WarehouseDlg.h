#pragma once
// The warehouse screen with the choice of the current warehouse.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>

class CWarehouseDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWarehouseDlg(QWidget* parent = nullptr);
};

#pragma once
// The production, decoration and parts order query screen.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>
#include <QString>

class CProdOrderQueryDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProdOrderQueryDlg(QWidget* parent = nullptr);

    // "生产单", "装修单" or "配件单"
    QString m_strMode;
};

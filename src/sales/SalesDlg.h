#pragma once
// The order entry screen (sales bills, production, decoration and parts orders).
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>
#include <QString>

class CSalesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSalesDlg(QWidget* parent = nullptr);

    // the kind of bill: "销售单", "生产单", "装修单" or "配件单"
    QString m_strMode;
    // empty: the screen starts a new bill
    QString m_strEditCode;
};

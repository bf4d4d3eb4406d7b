#pragma once
// The order query and settlement screen.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>
#include <QString>

class COrderQueryDlg : public QDialog {
    Q_OBJECT
public:
    explicit COrderQueryDlg(QWidget* parent = nullptr);

    // "进货查询", "应付帐款", "外购查询", "销售查询" or "应收帐款"
    QString m_strMode;
    // the line table queried: "进货明细", "外购明细" or "销货明细"
    QString m_strLineTable;
};

#pragma once
// The base-data editor of customers, suppliers, employees, processes and the stock per warehouse.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>
#include <QString>

class CBasicDataDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBasicDataDlg(QWidget* parent = nullptr);

    // the table edited: "客户", "供应商", "员工", "工序" or "产品仓库分布"; also the caption
    QString m_strTable;
};

#pragma once
// The product cost accounting and product composition screen.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>
#include <QString>

class CProductCostDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProductCostDlg(QWidget* parent = nullptr);

    // "成本核算" or "产品构成"
    QString m_strMode = QStringLiteral("产品构成");
};

#pragma once
// The purchase entry screen (goods receipts, purchase orders, outsourced purchases, split definitions).
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>
#include <QString>

class CPurchaseDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPurchaseDlg(QWidget* parent = nullptr);

    // the kind of bill: "进货单", "采购单", "外购单", or "拆分" for a split definition
    QString m_strMode = QStringLiteral("进货单");
    // 拆分: the 产品编码 of the product whose parts are edited
    QString m_strSplitCode;
    // 拆分: 产品名称 + "(" + 规格型号 + ")" of that product
    QString m_strSplitName;
};

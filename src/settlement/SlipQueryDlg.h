#pragma once
// The bill list, settlement and return screen.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>
#include <QString>

class CSlipQueryDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSlipQueryDlg(QWidget* parent = nullptr);

    // "销售单查询", "进货单查询", "外购单查询", "采购单查询" or "出入库单查询"
    QString m_strMode;
    // the header table of the bills listed
    QString m_strHeadTable;
    // "入库"/"出库" for stock bills, a party name, or empty
    QString m_strFilter;
};

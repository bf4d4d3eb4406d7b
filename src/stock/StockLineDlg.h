#pragma once
// The stock line editor "出入库明细": one line of a stock bill before it enters the bill's
// grid: quantity and unit, the reason (an ordinary movement or a transfer 调库), the
// warehouse (存放地) and for a transfer the other warehouse, the storage place, the
// product number, a remark, a piece breakdown and, on a stock-out line, the quantity taken
// back into the shop. The opener fills the members, runs it and reads them back after IDOK.

#include "common/ModalHook.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The checks of 确定 in their order (GBK bytes); the first failing message, or empty.
QString CheckStockLine(const QString& location, const QString& category, const QString& name, const QString& unit,
                       const QString& reason, const QString& remark, const QString& productNo);
// The warehouse choices: "门店", then every warehouse name (or "仓库" when there is none).
QStringList StockStoreChoices();
// The 存放地 to preselect: the warehouse of the product's code, else the first warehouse of
// the current warehouse's code, else "门店".
QString StockStorePreselection(const QString& productStore);

class CStockLineDlg : public QDialog, public CModalHook<CStockLineDlg> {
    Q_OBJECT
public:
    enum { IDD = 1016 };
    explicit CStockLineDlg(QWidget* pParent = nullptr);

    // A test hook (SetModalHook) runs after OnInitDialog instead of the modal loop; its IDOK
    // runs the checks of 确定.
    int DoModal();
    bool OnInitDialog();
    void OnReasonKindClicked();
    void OnPiecesChange();
    void OnOK();
    void UpdateData(bool bSaveAndValidate);

    int m_nMode = 0;
    QString m_strProductStore, m_strUnitBase, m_strUnitMid, m_strUnitMax;
    QString m_strCategory, m_strName, m_strProductNo;
    double m_dQty = 0;
    QString m_strUnit, m_strRemark, m_strReason;
    int m_nReasonKind = -1; // 0 调库, 1 入库/出库
    QString m_strLocation, m_strStore, m_strOtherStore, m_strPieces;
    int m_nPieces = 0;
    double m_dRecovered = 0;

    QLineEdit* Edit(int id) const;
    QComboBox* Combo(int id) const;
    QRadioButton* m_rbTransfer = nullptr;
    QRadioButton* m_rbPlain = nullptr;
    QLabel* m_lblStore = nullptr;
    QLabel* m_lblOther = nullptr;
    QLabel* m_lblRecovered = nullptr;
    QGroupBox* m_group = nullptr;

protected:
    void accept() override { OnOK(); }

private:
    bool m_bOk = false;
};

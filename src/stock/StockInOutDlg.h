#pragma once
// The stock-in and stock-out bill screen "产品出入库": the category tree and the product
// list on top (filled in the background), the bill below (header fields and line grid).
// The opener sets m_nMode (1 入库, 2 出库) before the modal run. The rules live in
// CStockBillModel; the save in StockBill.

#include "common/ResizableDlg.h"
#include "stock/StockBillModel.h"

#include <QByteArray>
#include <QPointer>
#include <QVector>

class CChoiceGridCtrl;
class CGridCtrl;
class CProductFillWorker;
class CTreeCtrlEx;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidgetItem;

class CStockInOutDlg : public CResizableDlg, public CStockBillModel {
    Q_OBJECT
public:
    enum { IDD = 1015 };
    explicit CStockInOutDlg(QWidget* parent = nullptr);
    ~CStockInOutDlg() override;

    // The openers run the screen with exec(); it runs OnInitDialog first.
    int exec() override;

    bool OnInitDialog() override;
    void OnCancel() override; // 返回, Escape, the close box: save, settings file, close
    void OnOK() override {}   // Enter runs 查找 (the default button)
    void OnFind();
    void OnProductCellEnter(int row);
    void OnLineDialog();
    void OnNewProduct();
    void OnLineCellEnter(int row);
    void OnDeleteLine();
    void OnStockChangesClicked();
    void OnDocNoChange();
    void OnDateChange();
    void OnOrderNoClicked();
    void OnContinue();
    void OnPrint();
    void OnMovementQuery();
    void OnReadOrder();         // 读订单
    void OnReadGoodsReceipt();  // 读进货单
    void OnCategorySelChanged(QTreeWidgetItem* item);
    void OnEditCategory();
    // The controls' values into the members (true) or back (false).
    void UpdateData(bool bSaveAndValidate);

    // Stops the background fill and waits for its end (every refill and the close do it first).
    void StopFill();
    // Starts filling the product grid in the background from query.
    void StartFill(const SqlText& query);
    // Waits until the running fill (or 查找) has ended and its rows are in the grid (tests, close).
    void FinishFill();
    // 查找 of a long catalogue lists the first screen's matches at once and every product's
    // from the event loop, once they are searched beside the window.
    static constexpr int kFindFirstRows = 80;
    void FinishFind();
    bool IsFilling() const;
    // True from a successful opening until the screen closed.
    bool IsOpen() const { return m_bOpened; }

    CTreeCtrlEx* m_Tree = nullptr;
    QTreeWidgetItem* m_hRoot = nullptr;
    CGridCtrl* m_ProductGrid = nullptr;
    CChoiceGridCtrl* m_LineGrid = nullptr;
    QLabel* m_pictureFrame = nullptr;
    QCheckBox* m_boxStockChanges = nullptr;
    QCheckBox* m_boxOrderNo = nullptr;
    QCheckBox* m_boxLineDialog = nullptr;
    bool m_bStopFill = false;

    QLineEdit* Edit(int id) const;
    QPushButton* Button(int id) const;

private:
    void OnFillRows(int generation, std::shared_ptr<CRecordset> rows);
    void OnFillEnded(int generation, int rows, bool stopped, const QString& error);
    void ShowPicture();
    void ReloadTree();
    void FindDone(int found);
    QTimer* m_findTimer = nullptr;
    QPointer<CProductFillWorker> m_worker;
    int m_nFillGeneration = 0;
    bool m_bOpened = false;
};

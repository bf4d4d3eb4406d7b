#pragma once
// The two lists of a product's trade history in their grids (CProductTradeDlg derives from
// this class; tests drive it with bare grids): the columns, the rows, the questions and
// messages of 删除, and the print preparation. The lists, totals and deletions themselves
// are CTradeHistory's.

#include "purchasing/TradeHistoryRules.h"

class CGridCtrl;

class CTradeHistoryModel : public CTradeHistory {
public:
    CTradeHistoryModel();
    ~CTradeHistoryModel() override;

    void SetGrids(CGridCtrl* purchases, CGridCtrl* sales)
    {
        m_pPurchaseGrid = purchases;
        m_pSalesGrid = sales;
    }

    // Opening: both lists for all dates; the period boxes from the sales dates (the first
    // of this month and today without sales).
    void Open();
    // 查询: both lists narrowed to the period; false (nothing queried) when a box holds no
    // date.
    bool Query();
    // 外购: the purchase list from 外购明细 (ticked) or 进货明细, all dates.
    void OutsourcedSwitch(bool ticked);
    // 删除 of the purchase line in row p (when p >= 1), else of the sales line in row s.
    // Only cash lines ("现金") are deleted, after the question. False when nothing was.
    bool DeleteLine(int purchaseRow, int salesRow);
    // Print preparation: the title and the printed columns (the sales side also its
    // width file).
    void PreparePurchasePrint();
    void PrepareSalesPrint();

    // Rights of the two halves for the operator (the administrator sees both).
    bool PurchasesVisible() const;
    bool SalesVisible() const;

    int m_nPurchaseRows = 1, m_nSalesRows = 1; // grid rows with the title row

protected:
    CGridCtrl* m_pPurchaseGrid = nullptr;
    CGridCtrl* m_pSalesGrid = nullptr;

private:
    void SetUpGrid(CGridCtrl& grid, const CRecordset& rs, bool purchase);
    void Fill(CGridCtrl& grid, CRecordset& rs, bool purchase);
};

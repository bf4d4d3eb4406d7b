#pragma once
// A product's trade history without its window: its purchase lines (进货明细, or the
// outsourced 外购明细) and its sales lines (销货明细), each in its own grid with quantity
// and amount totals, narrowed to a period, printed, and single cash lines deleted.
//
// The screen (CProductTradeDlg) derives from this class; tests drive it with bare grids.
// Periods are bound dates and include their whole last day; deletions go by the line's
// key and need the query right of their side.

#include "db/Recordset.h"

#include <QDate>
#include <QString>

#include <memory>

class CGridCtrl;

class CTradeHistoryModel {
public:
    CTradeHistoryModel();
    virtual ~CTradeHistoryModel();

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

    // Rights of the two halves (the administrator sees both).
    bool PurchasesVisible() const;
    bool SalesVisible() const;

    int m_nProductCode = 0;
    QString m_strFrom, m_strTo;
    bool m_bOutsourced = false;
    double m_dPurchaseQty = 0, m_dPurchaseAmount = 0;
    double m_dSalesQty = 0, m_dSalesAmount = 0;
    std::unique_ptr<CRecordset> m_pPurchaseRs, m_pSalesRs;
    int m_nPurchaseRows = 1, m_nSalesRows = 1; // grid rows with the title row
    QDate m_today;                             // today's date (tests set it)

protected:
    CGridCtrl* m_pPurchaseGrid = nullptr;
    CGridCtrl* m_pSalesGrid = nullptr;

private:
    void SetUpGrid(CGridCtrl& grid, const CRecordset& rs, bool purchase);
    void Fill(CGridCtrl& grid, CRecordset& rs, bool purchase);
    void OpenPurchases(const QString& table, const QString& tail, const QVariantList& params);
    void OpenSales(const QString& tail, const QVariantList& params);
    // display column -> field position of the purchase grid (10 and 19 swapped)
    static int PurchaseField(int col, int fields);
};

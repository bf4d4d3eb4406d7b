#pragma once
// A product's trade history without its window: its purchase lines (进货明细, or the
// outsourced 外购明细) and its sales lines (销货明细), with quantity and amount totals,
// narrowed to a period, and single cash lines deleted.
//
// The grid model of the screen (CTradeHistoryModel) derives from this class and shows the
// two lists. Periods are bound dates and include their whole last day; deletions go by the
// line's key and need the query right of their side.

#include "db/Recordset.h"
#include "save/SaveOutcome.h"

#include <QDate>
#include <QString>

#include <memory>

class CDbConnection;

class CTradeHistory {
public:
    CTradeHistory();
    virtual ~CTradeHistory();

    // Both lists for all dates; the period from the sales dates (the first of this month and
    // today without sales).
    void OpenLists(CDbConnection& conn);
    // Both lists narrowed to the period; false (nothing queried) when a box holds no date.
    bool QueryPeriod(CDbConnection& conn);
    // 外购: the purchase list from 外购明细 (ticked) or 进货明细, all dates.
    void SwitchOutsourced(CDbConnection& conn, bool ticked);
    // The quantity and amount totals of a list (数量 × 单价 of each line).
    void ComputeTotals(bool purchase);
    // Deletes the line of the purchase (or sales) list whose key (序号) is given: Refused
    // "无此操作权限!" without the query right of that side, "未结帐，不能删除！" for a line
    // not paid in cash; Stopped when no line has the key or the operator answers No to
    // "确实要删除吗？"; Failed with the database's message.
    CSaveOutcome DeleteLine(bool purchase, const QString& key, int rights, CSaveQuestions& ask);

    // Rights of the two halves (the administrator sees both).
    static bool PurchasesVisible(int rights);
    static bool SalesVisible(int rights);
    // display column -> field position of the purchase list (10 and 19 swapped)
    static int PurchaseField(int col, int fields);
    // The file of the sales print's column widths in the data folder.
    static QString SalesWidthFile(const QString& dataDir);

    int m_nProductCode = 0;
    QString m_strFrom, m_strTo;
    bool m_bOutsourced = false;
    double m_dPurchaseQty = 0, m_dPurchaseAmount = 0;
    double m_dSalesQty = 0, m_dSalesAmount = 0;
    std::unique_ptr<CRecordset> m_pPurchaseRs, m_pSalesRs;
    QDate m_today; // today's date (tests set it)

private:
    void OpenPurchases(CDbConnection& conn, const QString& table, const QString& tail, const QVariantList& params);
    void OpenSales(CDbConnection& conn, const QString& tail, const QVariantList& params);
};

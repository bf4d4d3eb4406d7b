/*
 * Holds one product's purchase and sales lines as two open recordsets, with their totals, and
 * deletes single lines from them. Opening, querying and switching each replace a recordset and
 * then recompute its total, so list and total stay in step. A deletion works on the same recordset
 * that was listed, so a list must have been opened first. No window is needed: rights come in as a
 * number and questions go through the object passed in.
 */
#include "purchasing/TradeHistoryRules.h"

#include "common/BoxDate.h"
#include "core/RecordFields.h"
#include "core/Rights.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "save/StockModel.h"

#include <QDateTime>

CTradeHistory::CTradeHistory() = default;
CTradeHistory::~CTradeHistory() = default;

bool CTradeHistory::PurchasesVisible(int rights)
{
    return HasRight(RIGHT_RECEIPT_QUERY, rights);
}

bool CTradeHistory::SalesVisible(int rights)
{
    return HasRight(RIGHT_SALES_QUERY, rights);
}

// Swaps positions 10 and 19 when there are at least 19 fields, and otherwise changes nothing. The
// swap is its own inverse, so it serves from column to field and back.
int CTradeHistory::PurchaseField(int col, int fields)
{
    if (fields >= 19 && col == 10)
        return 19;
    if (fields >= 19 && col == 19)
        return 10;
    return col;
}

QString CTradeHistory::SalesWidthFile(const QString& dataDir)
{
    return dataDir + T("打印销货查询列表宽.txt");
}

// The table name and tail become part of the SQL text, so they must be fixed text from the code;
// values belong in params. The product code fills the first placeholder, and params fill those in
// the tail in order.
void CTradeHistory::OpenPurchases(CDbConnection& conn, const QString& table, const QString& tail,
                                  const QVariantList& params)
{
    if (!m_pPurchaseRs)
        m_pPurchaseRs = std::make_unique<CRecordset>();
    m_pPurchaseRs->Open(conn, T("SELECT * FROM %1 WHERE 产品编码=?").arg(table) + tail,
                        QVariantList{m_nProductCode} + params);
}

void CTradeHistory::OpenSales(CDbConnection& conn, const QString& tail, const QVariantList& params)
{
    if (!m_pSalesRs)
        m_pSalesRs = std::make_unique<CRecordset>();
    m_pSalesRs->Open(conn, T("SELECT * FROM 销货明细 WHERE 产品编码=?") + tail, QVariantList{m_nProductCode} + params);
}

// Sums over the whole recordset: lines of 2 at 3.5 and 1 at 4 give quantity 3 and amount 11. An
// empty or unopened list gives 0, and a missing column counts as 0.
void CTradeHistory::ComputeTotals(bool purchase)
{
    double& qty = purchase ? m_dPurchaseQty : m_dSalesQty;
    double& amount = purchase ? m_dPurchaseAmount : m_dSalesAmount;
    qty = amount = 0;
    CRecordset* rs = purchase ? m_pPurchaseRs.get() : m_pSalesRs.get();
    if (!rs || rs->IsEmpty())
        return;
    // quantity and price by name: the line tables keep them at different positions
    const int qtyIndex = rs->FieldIndex(T("数量")), priceIndex = rs->FieldIndex(T("单价"));
    for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {
        const double q = qtyIndex >= 0 ? StockModel::Atof(RecordFields::Text(*rs, qtyIndex)) : 0;
        const double u = priceIndex >= 0 ? StockModel::Atof(RecordFields::Text(*rs, priceIndex)) : 0;
        qty += q;
        amount += q * u;
    }
    // Puts the cursor back on the first record, since the loop has run it past the end.
    rs->MoveFirst();
}

void CTradeHistory::OpenLists(CDbConnection& conn)
{
    // A date set beforehand is kept; otherwise the current date is used.
    if (!m_today.isValid())
        m_today = QDate::currentDate();
    OpenPurchases(conn, T("进货明细"), T(" order by 日期"), {});
    m_strFrom = QStringLiteral("%1-%2-01").arg(m_today.year()).arg(m_today.month());
    m_strTo = QStringLiteral("%1-%2-%3").arg(m_today.year()).arg(m_today.month()).arg(m_today.day());
    OpenSales(conn, T(" order by 日期"), {});
    CRecordset& sales = *m_pSalesRs;
    // The sales are sorted by date, so the first and last records give the ends of the period. The
    // text is cut at the first space to drop a time of day.
    if (!sales.IsEmpty()) {
        sales.MoveFirst();
        m_strFrom = RecordFields::Text(sales, T("日期")).section(QLatin1Char(' '), 0, 0);
        sales.MoveLast();
        m_strTo = RecordFields::Text(sales, T("日期")).section(QLatin1Char(' '), 0, 0);
    }
    ComputeTotals(true);
    ComputeTotals(false);
}

// Both dates are checked before anything is opened, so a bad one leaves lists and totals as they
// were.
bool CTradeHistory::QueryPeriod(CDbConnection& conn)
{
    const QDate from = ParseBoxDate(m_strFrom), to = ParseBoxDate(m_strTo);
    if (!from.isValid() || !to.isValid())
        return false;
    const QString range = T(" AND (日期>=?) AND (日期<?) ORDER By 日期");
    // The end is the midnight after the last day, excluded: with 2024-03-31 as the end, a line at
    // 18:00 that day is included and one at 00:00 on 2024-04-01 is not.
    const QVariantList params{QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))};
    // the period lists the ordinary purchase lines, also while 外购 is ticked
    OpenPurchases(conn, T("进货明细"), range, params);
    OpenSales(conn, range, params);
    ComputeTotals(true);
    ComputeTotals(false);
    return true;
}

// The period boxes play no part here: the list covers all dates.
void CTradeHistory::SwitchOutsourced(CDbConnection& conn, bool ticked)
{
    m_bOutsourced = ticked;
    OpenPurchases(conn, ticked ? T("外购明细") : T("进货明细"), QString(), {});
    ComputeTotals(true);
}

// The checks run from right to existence to cash state, and the question comes last, so the user
// confirms nothing that would be refused.
CSaveOutcome CTradeHistory::DeleteLine(bool purchase, const QString& key, int rights, CSaveQuestions& ask)
{
    // each half is deleted from only by those who may see it
    if (!(purchase ? PurchasesVisible(rights) : SalesVisible(rights)))
        return CSaveOutcome::Refusal(NoRightText());
    CRecordset* rs = purchase ? m_pPurchaseRs.get() : m_pSalesRs.get();
    // the line by its key (序号), not by its position in the recordset
    bool found = false;
    // The search leaves the cursor on the matching record, and the settlement check and Delete
    // both act on that current record.
    if (rs && !rs->IsEmpty())
        for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext())
            if (RecordFields::Text(*rs, 0) == key) {
                found = true;
                break;
            }
    // No match, or an empty key, stops without a message text of its own.
    if (!found || key.isEmpty())
        return CSaveOutcome::Stop();
    if (RecordFields::Text(*rs, T("结帐情况")) != T("现金"))
        return CSaveOutcome::Refusal(T("未结帐，不能删除！"));
    if (!ask.Confirm(T("确实要删除吗？")))
        return CSaveOutcome::Stop();
    try {
        rs->Delete();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    // Reached after a successful delete, so a failed one leaves the totals unchanged.
    ComputeTotals(purchase);
    return CSaveOutcome::Done();
}

#pragma once
// Orders read into the bill (a sales bill converts an order's lines, an order copies them,
// a parts order takes their parts), the customer lookups and the looks at one line.
// Reading writes nothing: the sales bill remembers which order line each read line came
// from and its save marks the header and the order lines in its transaction.

#include "save/SaveOutcome.h"

#include <QString>
#include <QStringList>

class CRecordset;
class CSalesBill;

class CSalesOrderRead {
public:
    explicit CSalesOrderRead(CSalesBill& bill) : m_bill(bill) {}
    CSalesOrderRead(const CSalesOrderRead&) = delete;
    CSalesOrderRead& operator=(const CSalesOrderRead&) = delete;

    // 读订单: the order named in the find box (its code, or "0" and its 单据编号), read into
    // the bill. Questions and notices go through ask; writes nothing. Refused with the
    // message to show when there is nothing to read; Stopped by an answer; Saved (its message
    // a notice, if any) when the lines were read.
    CSaveOutcome ReadOrder(CSaveQuestions& ask);
    // The button: ReadOrder with message boxes, the outcome shown, the find box focused
    // after a refusal or a notice.
    void OnReadOrder();
    // The 订单客户 combo chose a customer (sales bills): its open order lines, then the read.
    void OnOrderCustomerChange(const QString& customer);
    // 查询 (sales bills: open lines of customers whose name contains the text) / 编辑 (orders).
    void OnQueryCustomer();
    // 进销明细 / 出入库明细 of the selected line.
    void OnTradeHistory();
    // 详细: the order-line card of the selected line (orders).
    void OnLineDetail();
    // The order a sales line was read from (the 生产明细 序号), 0 for other lines.
    qlonglong OrderLineKey(int row) const;

private:
    void ConvertOrderLines(CRecordset& lines, qlonglong c, const QString& handler, CSaveQuestions& ask);
    // False when a decoration order's first line has no door sizes.
    bool CopyOrderLines(CRecordset& lines);
    void TakeOrderParts(CRecordset& lines, CSaveQuestions& ask);
    void CopyLineByTitles(int row, const CRecordset& line, const QStringList& skipTitles);

    CSalesBill& m_bill;
};

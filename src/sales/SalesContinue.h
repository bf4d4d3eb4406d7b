#pragma once
// The entry screen's save and 继续 on its state: the document taken from the screen's
// members and grids into the save, what the save gives back, and preparing the next
// document once the current one is stored (a header reserved for the kind, the next
// document number and the default customer).

#include <QString>

class CDbConnection;
class CSalesBill;
struct SalesSaveDoc;

struct SalesNextDoc {
    QString billCode;      // the reserved header's key
    QString docNo;         // proposed 单据编号 (empty when the number file holds no number)
    bool customerRead = false; // the kind's default-customer file was read
    QString customer;      // its first line
};

namespace SalesContinue {

// Reserves the next header of the kind (a '无效' row reused, else a row added) with its
// first fields: 销货日期 (sales bills) or 完成情况 "未下单" and 日期 (orders), 经手人 and
// 仓库代号; reads the number and customer files. Database errors reach the caller.
SalesNextDoc PrepareNext(CDbConnection& conn, const QString& mode, const QString& user,
                         const QString& warehouseCode);
// The next number after the first line of the kind's number file ("%d" of its value + 1),
// or empty when the file is missing or the line is no number.
QString NextDocNumber(const QString& mode);

// The document as the screen holds it (members, bill grid rows 1..m_nBillRows-1 by field
// number, door-size grid rows, the line cards' party credit, the bank chosen last).
SalesSaveDoc FromBill(const CSalesBill& bill);
// What the save changed goes back to the screen: cells it cut or re-keyed, the joined
// 备注, the held 仓库代号 and the trimmed customer.
void BackToBill(CSalesBill& bill, const SalesSaveDoc& doc);
// The save of the screen's document (UpdateData first); nonzero when stored.
int SaveBill(CSalesBill& bill);
// 继续: nothing on an empty bill; else the save, and when it stored the document, the next
// header, an empty bill (and door-size) grid, 单据编号 proposed, the default customer,
// 其它收入, 预收款 and 已收订金 0 (其它支出 kept). False when nothing changed.
bool ContinueBill(CSalesBill& bill);

} // namespace SalesContinue

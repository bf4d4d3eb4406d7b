#pragma once
// Preparing the next document of the entry screen once the current one is stored: a
// header reserved for the kind, the next document number and the default customer.

#include <QString>

class CDbConnection;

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

} // namespace SalesContinue

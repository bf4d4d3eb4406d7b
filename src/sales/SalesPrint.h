#pragma once
// The printed sales bill (titles, the customer line, the signature and amounts line, the
// print widths of "打印销售列表宽.txt").

#include <QString>
#include <QVector>

#include <functional>
#include <utility>

namespace SalesPrint {

// The first line of the data folder's Info.txt; false when the file cannot be read.
bool ReadCompanyLine(QString* line);
// The list title of a sales bill: the company part (CompanyTitle, common/PrintTitle.h) and 销售单 (批发送货单 for the firm that
// prints wholesale delivery notes).
QString BillTitle(const QString& companyPart, const QString& mode);

struct CustomerLine {
    QString customer;     // 客户名 of the first line
    bool deliver = false; // 发货
    QString settlement;   // 结帐情况 of the first line
    bool bank = false;    // 银行
    QString warehouseCode, docNo, billCode;
};
// " 客户:…" cut to 30 bytes on a whole character, "结账方式:…   " unless omitted, "№:…".
QString CustomerText(const CustomerLine& line, bool withSettlement);

struct Amounts {
    QString handler;
    double deposit = 0, advance = 0, otherIncome = 0, otherExpense = 0, total = 0;
};
// "制表人:…" with the amounts above 0 and the balance when it differs from the total.
QString AmountsText(const Amounts& a);
// The wholesale delivery note's line: "制单:…" with the firm's address and telephone.
QString WholesaleText(const QString& handler, const QString& address, const QString& phone);

// Print widths by field number 1..21 from the width file; false when it cannot be read.
// A ";" starts a comment; lines empty after that use up no field.
bool ReadWidthFile(const QString& path, QVector<std::pair<int, int>>* fieldWidths);
// The built-in widths by field number (the firm's own set when ostrel).
QVector<std::pair<int, int>> DefaultWidths(bool ostrel, bool pieceDetail);

} // namespace SalesPrint

class CSalesBill;

// The entry's 打印 and EXCEL on its bill grid.
class CSalesBillPrint {
public:
    explicit CSalesBillPrint(CSalesBill& bill) : m_bill(bill) {}
    CSalesBillPrint(const CSalesBillPrint&) = delete;
    CSalesBillPrint& operator=(const CSalesBillPrint&) = delete;

    // 打印: the sales bill's list or a production order line's manufacturing sheet.
    void OnPrint();
    void PrintProductionSheet();
    // EXCEL: the bill grid into a workbook the operator names.
    void OnExcel();

private:
    CSalesBill& m_bill;
};

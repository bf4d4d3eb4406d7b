#pragma once
// The printed sales bill (titles, the customer line, the signature and amounts line, the
// print widths of "打印销售列表宽.txt") and the bill grid written to a workbook.

#include <QString>
#include <QVector>

#include <functional>
#include <utility>

namespace SalesPrint {

// The company part of a printed title: the line with each of "生产管理系统", "进销存管理系统",
// "进销存系统" and "管理系统" removed, in this order, when the word stands after the first
// character.
QString CompanyPart(const QString& infoLine);
// The first line of the data folder's Info.txt; false when the file cannot be read.
bool ReadCompanyLine(QString* line);
// The list title of a sales bill: the company part and 销售单 (批发送货单 for the firm that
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

// One exported grid column: its grid column and the title written in row 1.
struct ExportColumn {
    int col;
    QString title;
};
// Writes the titles in row 1 and rows 1 … rows-1 of the grid from row 2: plain decimal
// numbers as number cells, every other text as a string cell (never a formula). False with
// the writer's message when the file cannot be written.
bool WriteGridWorkbook(const QString& path, const QVector<ExportColumn>& columns, int rows,
                       const std::function<QString(int row, int col)>& cell, QString* error = nullptr);

} // namespace SalesPrint

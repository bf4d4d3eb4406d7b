#pragma once
// The receipt or payment voucher (收款单 / 付款单) of one journal row: the firm's title and the
// voucher's name, the party and the date, a box of four rows (category and bill date, name,
// the amount in capitals and figures, remark), the signature line and the print time. A row
// of a purchase or sales bill ("进货单[25]…", "销售单[7]…") takes the party and the bill date
// from that bill. Nothing is written but PrintInfo.txt.

#include "common/FormSurface.h"

#include <QDateTime>
#include <QString>

class CDbConnection;
class QWidget;

// The cells of the journal row the voucher reads.
struct VOUCHER_ROW {
    QString date, category, name, income, expense, card, demand, fixed, remark;
};

struct VOUCHER {
    QString title;  // firm title and 收款单 / 付款单
    bool receipt = true;
    double amount = 0;
    QString party, billDate;
    VOUCHER_ROW row;
};

// The kind and the amount of a row (cells read by their leading number) under the firm's
// title (empty without Info.txt).
VOUCHER VoucherOf(const VOUCHER_ROW& row, const QString& firm);
// The party and date of the row's bill; both stay empty without a bill.
void ReadVoucherBill(CDbConnection& conn, VOUCHER& v);
// The voucher at the margins left, top.
void DrawVoucher(CFormSurface& s, const VOUCHER& v, int left, int top, const QString& user, const QDateTime& now);
// 打印单: the print parameters, the printer, the voucher. False when nothing was printed.
bool PrintVoucher(QWidget* parent, CDbConnection& conn, const VOUCHER_ROW& row, const QString& user);

/*
 * Turns one journal row into a printed voucher in three steps that PrintVoucher runs in turn:
 * VoucherOf settles kind, amount and title, ReadVoucherBill adds what the linked bill knows, and
 * DrawVoucher puts the finished VOUCHER on the page. The parameter dialog stands between the first
 * two, because it is offered the title just built and its answer replaces that title. Drawing
 * reads no database, so the bill's texts must be in the VOUCHER before Forms::Run.
 */
#include "finance/VoucherPrint.h"

#include "common/Capitals.h"
#include "common/FormFrame.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Recordset.h"
#include "finance/LedgerModel.h"
#include "save/Values.h"
#include "db/DbValues.h"

#include <cmath>

VOUCHER VoucherOf(const VOUCHER_ROW& row, const QString& firm)
{
    VOUCHER v;
    v.row = row;
    // Cash decides first: income 300 and expense 0 give 300 and a receipt, income 0 and expense 80
    // give -80, a payment that keeps its minus sign.
    v.amount = Values::Lenient(row.income) - Values::Lenient(row.expense);
    if (v.amount > 0) {
        v.receipt = true;
    } else if (v.amount < 0) {
        v.receipt = false;
    } else {
        // Without a cash difference the three account columns are summed and read in the opposite
        // sense: a sum of 500 makes a payment of 500, a sum of -200 a receipt of 200.
        v.amount = Values::Lenient(row.card) + Values::Lenient(row.demand) + Values::Lenient(row.fixed);
        if (v.amount > 0) {
            v.receipt = false;
        } else {
            v.receipt = true;
            v.amount = -v.amount;
        }
    }
    v.title = firm + (v.receipt ? T("收款单") : T("付款单"));
    return v;
}

void ReadVoucherBill(CDbConnection& conn, VOUCHER& v)
{
    const std::optional<Ledger::BillLink> bill = Ledger::BillOf(v.row.name);
    if (!bill)
        return;
    // Mode 2 is a purchase bill; any other mode is looked up among the sales bills.
    const bool purchase = bill->mode == 2;
    CRecordset rs;
    rs.OpenReadOnly(conn,
                    purchase ? T("SELECT * FROM 进货单 where 进货单编码=? ") : T("SELECT * FROM 销货单 where 销货单编码=? "),
                    {bill->code.toLongLong()});
    if (rs.IsEOF())
        return;
    v.party = RecordFields::Text(rs, purchase ? T("供应商") : T("客户名"));
    v.billDate = RecordFields::Text(rs, purchase ? T("进货日期") : T("销货日期"));
}

void DrawVoucher(CFormSurface& s, const VOUCHER& v, int left, int top, const QString& user, const QDateTime& now)
{
    const double k = Forms::Scale(s.Dpi());
    // Scales only the distance d, not the base, and cuts to a whole number: with k = 2, at(100,
    // 30) is 160.
    auto at = [k](double base, double d) { return Forms::Trunc(base + d * k); };
    const int x2 = at(left, 195), x3 = at(x2, 345), x4 = at(x3, 95), x5 = at(x4, 400);
    const int xl = at(left, 30), xa = at(left, 50), xb = at(x4, 50);
    s.Select(FormFont::Head);
    const QSize title = s.TextExtent(v.title);
    const int y1 = Forms::Trunc(top * k);
    const int y2 = top + title.height() + 10;
    const int y3 = at(y2, 65), y4 = at(y3, 70), y5 = at(y4, 80), y6 = at(y5, 75), y7 = at(y6, 75), y8 = at(y7, 70);
    s.Text(Forms::Trunc(left * k + (x5 - title.width()) / 2), y1, v.title);

    s.Select(FormFont::Body);
    const QString partyLine = v.amount >= 0 ? T("客户：") + v.party + T("        收款日期：") + v.row.date
                                            : T("供应商：") + v.party + T("        付款日期：") + v.row.date;
    s.Text(xa, at(y2, 20), partyLine);
    s.Text(xa, at(y3, 20), T("收支类别：") + v.row.category);
    s.Text(xb, at(y3, 20), T("单据日期：") + v.billDate);
    s.Text(xa, at(y4, 20), T("收支名称：") + v.row.name);
    // The capitals spell the whole units of the size, 1234 for -1234.56; the brackets get the
    // amount itself.
    const QString capitals = AmountInCapitals(std::trunc(std::fabs(v.amount)));
    s.Text(xa, at(y5, 20), T("金    额：") + capitals + T("(") + DbValues::CentsText(v.amount, 8) + T("元)"));
    s.Text(xa, at(y6, 20), T("备    注：") + v.row.remark);
    s.Text(xa, at(y7, 10), T("制表人：") + user + T("          经手人：           审核："));
    s.Text(xa, at(y8, 10), T("打印时间:") + now.toString(QStringLiteral("yyyy年MM月dd日 HH:mm:ss")));

    for (int y : {y3, y4, y5, y6, y7})
        s.Line(xl, y, x5, y);
    for (int x : {xl, x2, x5})
        s.Line(x, y3, x, y7);
    // These two verticals stop at y4 because only the first row has a second pair of cells.
    for (int x : {x4 + 30, at(x4, 195)})
        s.Line(x, y3, x, y4);
    s.EndPage();
}

bool PrintVoucher(QWidget* parent, CDbConnection& conn, const VOUCHER_ROW& row, const QString& user)
{
    QString firm;
    Forms::CompanyPart(&firm);
    VOUCHER v = VoucherOf(row, firm);
    const Forms::Params p = Forms::AskParams(parent, v.title, 0, 0, 50, 30, 0, 0);
    v.title = p.title;
    ReadVoucherBill(conn, v);
    return Forms::Run(parent, v.title,
                      [&](CFormSurface& s) { DrawVoucher(s, v, p.left, p.top, user, QDateTime::currentDateTime()); });
}

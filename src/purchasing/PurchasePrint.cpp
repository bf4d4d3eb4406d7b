/*
 * Turns a purchase bill into its printed form and changes nothing on the bill. A single function
 * picks a branch by the bill's mode and fills title, text lines and column widths for it.
 * Supplier, settlement and warehouse are taken from the bill's first line alone, so they stand for
 * the whole bill.
 */
#include "purchasing/PurchasePrint.h"

#include "common/CustomerFirms.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "db/DbValues.h"

namespace PurchasePrint {

namespace {

// " 已付款：100元"
QString Piece(const char* label, double v)
{
    return T(label) + DbValues::PlainCentsText(v) + T("元");
}

} // namespace

// The receipt form names user as its maker, while the outsourced and order forms name handler. A
// mode outside these three gets only the signature line, with no title and no widths.
PurchasePrintForm MakeForm(const CPurchaseBill& bill, const QString& firm, const QString& handler,
                           const QString& user)
{
    PurchasePrintForm f;
    const PurchaseLayout lay = bill.Layout();
    // A bill without lines gets a default line here, because front() must not be called on an
    // empty list.
    const PurchaseLine first = bill.m_lines.isEmpty() ? PurchaseLine{} : bill.m_lines.front();
    // The 43 blanks make even an empty name reach the 40-byte cut, so the "No:" that follows
    // starts at the same place on each bill. The label takes 8 GBK bytes, which leaves 32 for the
    // name, or 16 Chinese characters.
    auto supplierPart = [&](int pos) {
        return Gbk::LeftBytes(T(" 供应商:") + first.Cell(pos) + QString(43, QLatin1Char(' ')), 40);
    };
    if (bill.m_strMode == T("进货单")) {
        f.title = firm + T("进货单");
        const bool ostrel = firm.contains(CustomerFirm::Ostrel());
        if (ostrel) {
            f.title = T("山东") + CustomerFirm::Ostrel() + T("家具有限公司入库单");
            f.productTitle = T("名称");
        }
        QString way = T("月结");
        // Bank or a 电汇 remark wins over a cash first line.
        if (bill.m_bBank || bill.m_strRemark == T("电汇"))
            way = T("电汇");
        else if (first.Cell(lay.settle) == T("现金"))
            way = T("现金");
        QString no = T("№:");
        if (!first.Cell(lay.warehouse).isEmpty())
            no += first.Cell(lay.warehouse) + T("-");
        if (!bill.m_strDocNo.trimmed().isEmpty())
            no += bill.m_strDocNo.trimmed() + T("-");
        // Warehouse 02, document 15 and code 37 print as №:02-15-000037; empty parts drop out with
        // their dash.
        no += bill.m_strCode.rightJustified(6, QLatin1Char('0'));
        f.text1 = T("供应商:") + first.Cell(lay.supplier) + T(" ") + T("结账方式:") + way + T("   ") + no;
        if (ostrel) {
            f.text3 = T("采购：             财务：             制表人:") + user + T("\r\n") + QString(16, QLatin1Char(' ')) +
                      T("电话：") + CustomerFirm::OstrelPhone();
        } else {
            f.text3 = T("采购员：         财务：        制表人:") + user;
            if (bill.m_dDeposit > 0)
                f.text3 += Piece(" 已付款：", bill.m_dDeposit);
            if (bill.m_dPrepay > 0)
                f.text3 += Piece(" 预付款：", bill.m_dPrepay);
            if (bill.m_dOtherCost > 0)
                f.text3 += Piece(" 其它支出：", bill.m_dOtherCost);
            // Other costs are not taken off: total 1000, deposit 300 and prepayment 200 leave 500.
            // With neither paid, the rest equals the total and is not printed.
            const double rest = bill.m_dTotal - bill.m_dDeposit - bill.m_dPrepay;
            if (rest != bill.m_dTotal)
                f.text3 += Piece(" 余款：", rest);
        }
        f.widths = {{5, 400}, {7, 150}, {8, 100}, {9, 150}, {17, 300}, {19, 150}};
        if (!first.Cell(lay.pieceDetail).isEmpty()) {
            f.widths[17] = 0;
            f.widths[20] = 80;
            f.widths[21] = 320;
        }
    } else if (bill.m_strMode == T("外购单")) {
        f.title = firm + T("外购单");
        f.text1 = supplierPart(12) + T("No:") + bill.m_strCode +
                  (bill.m_strDocNo.isEmpty() ? QString() : T("-") + bill.m_strDocNo);
        f.text3 = T("制表人:") + handler + T(" 复核:     批准:");
        for (int k : {5, 6, 7, 8, 9, 16, 17, 20})
            f.widths[k] = 1;
    } else if (bill.m_strMode == T("采购单")) {
        f.title = firm + T("采购单");
        f.text1 = supplierPart(13) + T("No:") + bill.m_strCode +
                  (bill.m_strDocNo.isEmpty() ? QString() : T("-") + bill.m_strDocNo);
        f.text3 = T("制表人:") + handler + T("    复核:         批准:");
        f.widths = {{5, 400}, {6, 80}, {7, 100}, {8, 100}, {9, 100}, {11, 120}, {15, 100}, {16, 150}};
    } else {
        f.text3 = T("经手人:      复核:     批准:");
    }
    return f;
}

} // namespace PurchasePrint

/*
 * Carries the entry screen's document through a save and on to the next blank one. ContinueBill
 * drives the path: SaveBill copies the screen into a SalesSaveDoc with FromBill, hands it to
 * SalesSave::Save and puts the result back with BackToBill, then PrepareNext fetches the next
 * header, number and customer. The functions keep no state of their own; they work on the
 * CSalesBill passed in and on theApp.
 */
#include "sales/SalesContinue.h"


#include "core/Utf8.h"
#include "db/ValueText.h"

#include "common/ChoiceGridCtrl.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "sales/SalesBill.h"
#include "sales/SalesSave.h"
#include "save/BillHeader.h"

#include <cmath>

namespace SalesContinue {

QString NextDocNumber(const QString& mode)
{
    bool ok = false;
    const QString first = TextFile::ReadFirstLine(SalesSave::NumberFilePath(theApp.m_strAppDir, mode), &ok).trimmed();
    if (!ok || first.isEmpty() || !theApp.IsNumber(first))
        return {};
    // the integer value of the line ("12.5" → 12, "0012" → 12)
    const double v = std::trunc(ValueText::Decimal(first).value_or(0.0));
    // Leading zeros and decimals do not survive: "0012" and "12.5" both propose "13".
    return QString::asprintf("%lld", static_cast<long long>(v) + 1);
}

SalesNextDoc PrepareNext(CDbConnection& conn, const QString& mode, const QString& user, const QString& warehouseCode)
{
    // Only mode is set, because this document is used just to ask which table, key and fields the
    // kind has.
    SalesSaveDoc kind;
    kind.mode = mode;
    HeaderFields fields;
    const QString today = HeaderToday();
    if (kind.IsSalesBill()) {
        fields << qMakePair(T("销货日期"), QVariant(today));
    } else {
        fields << qMakePair(T("完成情况"), QVariant(T("未下单"))) << qMakePair(T("日期"), QVariant(today));
    }
    fields << qMakePair(T("经手人"), QVariant(user)) << qMakePair(T("仓库代号"), QVariant(warehouseCode));

    SalesNextDoc next;
    next.billCode = TakeBillHeader(conn, BillHeaderKind{kind.HeaderTable(), kind.KeyField()}, fields);
    next.docNo = NextDocNumber(mode);
    bool ok = false;
    const QString customer = TextFile::ReadFirstLine(SalesSave::CustomerFilePath(theApp.m_strAppDir, mode), &ok);
    // customerRead is kept apart from the text so that an empty first line, which blanks the
    // customer, differs from a file that was not read, which leaves the screen's customer alone.
    if (ok) {
        next.customerRead = true;
        next.customer = customer;
    }
    return next;
}

SalesSaveDoc FromBill(const CSalesBill& b)
{
    SalesSaveDoc doc;
    doc.mode = b.m_strMode;
    doc.editCode = b.m_strEditCode;
    doc.billCode = b.m_strBillCode;
    doc.billDate = b.m_strBillDate;
    doc.deliveryDate = b.m_strDeliveryDate;
    doc.docNo = b.m_strDocNo;
    doc.orderName = b.m_strOrderName;
    doc.customer = b.m_strOrderCustomer;
    doc.remark = b.m_strRemark;
    doc.total = b.m_dTotal;
    doc.otherIncome = b.m_dOtherIncome;
    doc.otherExpense = b.m_dOtherExpense;
    doc.advance = b.m_dAdvance;
    doc.deposit = b.m_dDeposit;
    doc.credit = b.m_bCredit != 0;
    doc.bank = b.m_bBank != 0;
    doc.reduceStock = b.m_bReduceStock != 0;
    doc.autoStockOut = b.m_bAutoStockOut != 0;
    doc.popup = b.m_bPopup != 0;
    doc.bankName = theApp.m_strLastBankName;
    doc.bankColumn = theApp.m_strLastBankColumn;
    doc.heldCategory = b.m_held.category;
    doc.heldWarehouseCode = b.m_held.warehouseCode;
    doc.readOrders = b.m_readOrders;
    // Row 0 is not a document line, so m_nBillRows = 3 gives two lines, grid row r becoming
    // doc.lines[r - 1].
    for (int r = 1; r < b.m_nBillRows; ++r) {
        SalesSaveLine line;
        // An empty cell 0 is added so that an index into cells equals the field number.
        for (int k = 0; k <= b.m_nBillFields; ++k)
            line.cells << (k == 0 ? QString() : b.BillCell(r, k));
        // m_lineCredit may be shorter than the grid; a row beyond its end keeps the line's default
        // credit.
        if (size_t(r) < b.m_lineCredit.size())
            line.credit = b.m_lineCredit[size_t(r)];
        line.orderLineKey = b.OrderLineKey(r);
        doc.lines << line;
    }
    if (b.IsDecoration()) {
        for (int r = 1; r < b.m_nDoorRows; ++r) {
            QStringList cells;
            for (int n = 0; n <= b.m_nDoorFields; ++n)
                cells << (n == 0 ? QString() : b.DoorCell(r, n));
            doc.doorRows << cells;
        }
    }
    return doc;
}

void BackToBill(CSalesBill& b, const SalesSaveDoc& doc)
{
    for (int r = 1; r < b.m_nBillRows && r - 1 < doc.lines.size(); ++r) {
        const SalesSaveLine& line = doc.lines[r - 1];
        for (int k = 1; k <= b.m_nBillFields; ++k) {
            // Only cells that differ are written, so untouched cells see no SetBillCell call.
            if (line.Cell(k) != b.BillCell(r, k))
                b.SetBillCell(r, k, line.Cell(k));
        }
    }
    b.m_strRemark = doc.remark;
    b.m_held.warehouseCode = doc.heldWarehouseCode;
    b.m_strOrderCustomer = doc.customer;
}

int SaveBill(CSalesBill& b)
{
    // Must come before FromBill, which copies the members and not the controls.
    b.UpdateData(true);
    SalesSaveDoc doc = FromBill(b);
    const CSaveOutcome outcome = SalesSave::Save(theApp.SaveContext(), doc, b.Questions());
    // Done whatever the outcome, so the screen also shows what a failed save changed in doc.
    BackToBill(b, doc);
    b.ShowOutcome(outcome); // after the save's unit of work
    return outcome.Saved() ? 1 : 0;
}

bool ContinueBill(CSalesBill& b)
{
    if (b.m_nBillRows <= 1)
        return false;
    if (!SaveBill(b))
        return false;
    // All of the next document is fetched before any member is reset, so a database error leaves
    // the current bill on screen.
    SalesNextDoc next;
    try {
        next = PrepareNext(*theApp.m_pConnection, b.m_strMode, theApp.m_strUser, theApp.m_strWarehouseCode);
    } catch (const CDbException& e) {
        b.ShowOutcome(CSaveOutcome::Failure(e.Description()));
        return false;
    }
    b.m_strHandler = theApp.m_strUser;
    b.m_dOtherIncome = 0;
    b.m_strOtherIncomeText = T("0");
    b.m_dAdvance = 0;
    b.m_dDeposit = 0;
    b.m_strBillCode = next.billCode;
    b.m_strEditCode.clear();
    b.m_bHeaderReserved = true;
    b.m_nBillRows = 1;
    // The per-row lists keep one entry for row 0, in step with m_nBillRows = 1.
    b.m_lineCredit.assign(1, {});
    b.m_lineOrderKey.assign(1, 0);
    b.m_readOrders.clear();
    if (b.m_gridBill)
        b.m_gridBill->ResizeRows(1);
    if (b.IsDecoration()) {
        b.m_nDoorRows = 1;
        if (b.m_gridDoorSize)
            b.m_gridDoorSize->ResizeRows(1);
    }
    b.m_dTotal = 0;
    b.m_strDocNo = next.docNo;
    if (next.customerRead)
        b.m_strOrderCustomer = next.customer;
    // Comes last, once every member is reset, since the next SaveBill reads the controls back into
    // the members.
    b.UpdateData(false);
    return true;
}

} // namespace SalesContinue

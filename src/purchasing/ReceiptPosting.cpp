/*
 * Posts a goods receipt to the stock and its payment to the cash journal. ReadBillProducts loads
 * the bill's products in one query, and UpdateReceiptLine then takes each row from there once,
 * converts the line to the product's own unit, recomputes the cost price and sends fields and
 * counts together. The stock and movement writers in the context take the writes when they are
 * set; otherwise each write goes straight to the connection. PostPurchasePayment stands apart from
 * the lines: it moves the locked totals and adds the journal row that matches them.
 */
#include "purchasing/ReceiptPosting.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/JournalWriter.h"
#include "save/StockModel.h"
#include "save/StockWriter.h"
#include "db/ValueText.h"
#include "save/Values.h"
#include "db/DbValues.h"

#include <algorithm>

namespace {

// The fields of a product a line changes, over its row as read: what the line reads sees its
// own changes; the changes are written with the counts in one statement.
class CProductEdits {
public:
    explicit CProductEdits(const CRecordset& row) : m_row(row) {}
    // The value as the field stores it (a value the field does not take throws CDbException).
    void Set(const QString& field, const QVariant& value)
    {
        // Converting at once means that later reads in the same line see the value as the field
        // will hold it, not as it was passed in.
        const QVariant stored = CRecordset::ConvertForField(m_row.GetField(m_row.RequireField(field)), value);
        for (auto& [name, v] : m_set)
            if (name == field) {
                // A second change of a field replaces the first, so each field occurs once in the
                // list that is written.
                v = stored;
                return;
            }
        m_set.append({field, stored});
    }
    // A text cut to what the field holds (characters), so that every engine takes it.
    void SetText(const QString& field, const QString& text)
    {
        // A defined size of 0 or less means no limit, and the text goes through uncut.
        const int size = m_row.GetDefinedSize(field);
        Set(field, size > 0 && text.size() > size ? text.left(size) : text);
    }
    bool IsNull(const QString& field) const { return Value(field).isNull(); }
    QString FieldText(const QString& field) const
    {
        return RecordFields::TextOf(Value(field), m_row.GetFieldType(field));
    }
    // Without trailing blanks, a unit stored with padding still equals the one entered on the
    // line.
    QString Text(const QString& field) const { return TextFile::TrimTrailingBlanks(FieldText(field)); }
    // What does not read as a number counts as 0, and the conversion factors below are tested for
    // > 0 because of that.
    double Num(const QString& field) const { return ValueText::ReadStored(FieldText(field)).value_or(0.0); }
    const StockWriter::FieldValues& Changes() const { return m_set; }

private:
    QVariant Value(const QString& field) const
    {
        for (const auto& [name, v] : m_set)
            if (name == field)
                return v;
        return m_row.GetValue(field);
    }
    // Held by reference: the recordset must stay open and on the same row while the edits are in
    // use, as unchanged fields are read from it each time.
    const CRecordset& m_row;
    StockWriter::FieldValues m_set;
};

// A text cut to what a column of the table holds, so that every engine takes it.
QString FitColumn(CDbConnection& conn, const QString& table, const QString& field, const QString& text)
{
    // A column the table does not list leaves the text uncut.
    for (const CDbField& f : conn.Columns(table))
        if (f.name == field)
            return f.definedSize > 0 && text.size() > f.definedSize ? text.left(f.definedSize) : text;
    return text;
}

} // namespace

void ReadBillProducts(CDbConnection& conn, const QList<qlonglong>& codes, CRecordset& products,
                      QHash<qlonglong, int>& productRows)
{
    QList<qlonglong> distinct = codes;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // With no codes, or more than 500 distinct ones, nothing is opened and the map gets no
    // entries. UpdateReceiptLine then reads each product by itself.
    if (distinct.isEmpty() || distinct.size() > 500)
        return;
    QVariantList params;
    QStringList marks;
    for (qlonglong code : std::as_const(distinct)) {
        params << code;
        marks << T("?");
    }
    products.Open(conn, T("SELECT * FROM 产品 WHERE 产品编码 IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                  params, adOpenStatic, adLockReadOnly);
    // Positions count from 1, as SetAbsolutePosition expects them.
    int pos = 1;
    for (; !products.IsEOF(); products.MoveNext())
        productRows.insert(products.GetValue(T("产品编码")).toLongLong(), pos++);
}

// Posts one line and returns its quantity and price after unit conversion, so the caller must go
// on with these and not with the line's own. A code that is not a number or has no product adds a
// notice and writes nothing to the product. The order matters: units are converted first, because
// cost, counts and movement rows all use the converted figures.
ReceiptLineResult UpdateReceiptLine(CDbConnection& conn, const ReceiptLineInput& line, const ReceiptContext& ctx,
                                    QStringList* notices)
{
    ReceiptLineResult r;
    bool codeOk = false;
    const qlonglong code = line.code.trimmed().toLongLong(&codeOk);
    CRecordset own;
    CRecordset* shared = nullptr;
    if (codeOk && ctx.products && ctx.productRows) {
        const auto at = ctx.productRows->constFind(code);
        if (at != ctx.productRows->constEnd()) {
            shared = ctx.products;
            shared->SetAbsolutePosition(*at);
            // The shared row shows the product as it was before the bill. Dropping its entry makes
            // a second line of the same product read the row again, with the first line's changes
            // in it.
            ctx.productRows->erase(at);
        }
    }
    CRecordset& prod = shared ? *shared : own;
    if (codeOk && !shared && ctx.stock)
        ctx.stock->Send(); // the counts an earlier line of the product changed, read again below
    if (codeOk && !shared)
        own.Open(conn, T("SELECT * FROM 产品 WHERE 产品编码=?"), {code}, adOpenStatic, adLockReadOnly);
    if (!codeOk || prod.IsEOF()) {
        if (notices)
            *notices << T("产品库中无") + line.code + T("产品!");
        return r;
    }

    CProductEdits edit(prod);
    const double m = edit.Num(T("门店数"));
    const double w = edit.Num(T("仓库数"));
    const QString& X = line.store;
    double p = line.price;
    double q = line.quantity;
    const QString U = TextFile::TrimTrailingBlanks(line.unit);
    // B is the unit written on the movement row: the product's own unit if it has one, otherwise
    // the line's, which the product then takes over.
    QString B = U;

    // Unit learning and conversion: 1 最大单位 = 系数2 units, 1 中间单位 = 系数2 / 系数1.
    if (!U.isEmpty()) {
        if (edit.IsNull(T("单位"))) {
            edit.Set(T("单位"), U);
        } else {
            QString u = edit.Text(T("单位"));
            if (u.isEmpty()) {
                edit.Set(T("单位"), U);
                u = U;
            } else {
                B = u;
            }
            if (u != U) {
                // A product without a middle unit learns the line's unit with factor 1, so
                // quantity and price stay as entered.
                if (edit.IsNull(T("中间单位"))) {
                    edit.Set(T("中间单位"), U);
                    edit.Set(T("系数2"), 1);
                } else {
                    QString m2 = edit.Text(T("中间单位"));
                    if (m2.isEmpty()) {
                        edit.Set(T("中间单位"), U);
                        edit.Set(T("系数2"), 1);
                        m2 = U;
                    }
                    if (m2 == U) {
                        // With 系数2 = 24 and 系数1 = 4 a middle unit holds 6 units: 5 at 12 become 30
                        // at 2, and the amount stays 60. If either factor is missing, nothing is
                        // converted.
                        const double k2 = edit.Num(T("系数2"));
                        const double k1 = edit.Num(T("系数1"));
                        if (k2 > 0 && k1 > 0) {
                            q = k2 * q / k1;
                            p = p / (k2 / k1);
                        }
                    } else if (edit.IsNull(T("最大单位"))) {
                        edit.Set(T("最大单位"), U);
                        edit.Set(T("系数1"), 1);
                    } else {
                        QString x = edit.Text(T("最大单位"));
                        if (x.isEmpty()) {
                            edit.Set(T("最大单位"), U);
                            edit.Set(T("系数1"), 1);
                            x = U;
                        }
                        if (x == U) {
                            // With 系数2 = 24, 2 of the largest unit at 48 become 48 units at 2; the
                            // amount stays 96.
                            const double k2 = edit.Num(T("系数2"));
                            if (k2 > 0) {
                                q = q * k2;
                                p = p / k2;
                            }
                        } else if (notices) {
                            *notices << T("单位输入有问题");
                        }
                    }
                }
            }
        }
    }

    // Cost price: the weighted average over the stock before this line.
    double c = edit.Num(T("成本价"));
    // A product without a cost price starts the average from its last purchase price.
    if (c == 0)
        c = edit.Num(T("最后进价"));
    // Stock of 10 at cost 5 and a line of 5 at 8 give (40 + 50) / 15 = 6. A return that brings the
    // stock to exactly 0 keeps the old cost, as there is nothing to divide by.
    if (p > 0) {
        const double s = q + w + m;
        if (s != 0)
            c = (q * p + (w + m) * c) / s;
    } else {
        // With a price of 0 the cost stays as it is. A negative price spreads its amount over the
        // stock already there: 10 at -1 on 20 pieces of cost 5 give (-10 + 100) / 20 = 4.5.
        const double s = w + m;
        if (s != 0)
            c = (q * p + c * s) / s;
    }
    // Goes through text to round to three decimals, so 6.66667 is stored as 6.667.
    c = ValueText::ReadStored(QString::asprintf("%8.3f", c)).value_or(c);
    edit.Set(T("成本价"), c);
    if (!ctx.date.isEmpty())
        edit.Set(T("入库日期"), ctx.date);

    const bool shop = X == StockWriter::kShop;
    const bool passThrough = X == StockWriter::kPassThrough;
    StockWriter::CountChange change;
    if (shop)
        change.store = q;
    // A negative price corrects prices: it changes no warehouse count and writes no movement row.
    if (p >= 0) {
        if (!shop && !passThrough)
            change.warehouse = q;
        if (ctx.autoStockIn && !shop) {
            using namespace StockWriter::Reason;
            StockWriter::MovementRow mv;
            mv.date = ctx.date;
            mv.productCode = code;
            mv.category = FitColumn(conn, T("出入库明细"), T("产品类别"), edit.FieldText(T("产品类别")));
            mv.name = FitColumn(conn, T("出入库明细"), T("产品名称"), line.name);
            mv.unit = FitColumn(conn, T("出入库明细"), T("单位"), B);
            mv.warehouse = X;
            mv.warehouseCode = line.warehouseCode;
            // A line on the shop's code is booked under the current warehouse's code when the
            // context has one.
            if (mv.warehouseCode == StockWriter::kShopCode && !ctx.currentWarehouseCode.isEmpty())
                mv.warehouseCode = ctx.currentWarehouseCode;
            mv.docNo = ctx.billCode;
            mv.price = p;
            mv.internal = StockWriter::kNo;
            const QString remark = FitColumn(conn, T("出入库明细"), T("备注"), line.remark);
            auto write = [&](double qty, const QString& reason, const QString& rem, const QString& direction) {
                mv.qty = qty;
                mv.reason = reason;
                mv.remark = rem;
                mv.direction = direction;
                if (ctx.movements)
                    ctx.movements->Queue(mv);
                else
                    StockWriter::WriteMovementRow(conn, mv);
            };
            // Movement rows carry positive quantities and the direction tells the sign: a return
            // of 3 has q = -3 and is written as 3 going out.
            if (q > 0) {
                write(q, passThrough ? (ctx.outsourced ? OutsourcedPassThroughIn : PassThroughIn)
                                     : (ctx.outsourced ? OutsourcedIn : PurchaseIn),
                      remark, StockWriter::kIn);
                // Goods passing through get a matching row out, so the movement rows balance to
                // zero.
                if (passThrough)
                    write(q, ctx.outsourced ? OutsourcedPassThroughOut : PassThroughOut, remark, StockWriter::kOut);
            } else {
                // a return to the supplier; through the pass-through store it is taken back
                // into the store and leaves it at once
                write(-q, PurchaseReturn, PurchaseReturnRemark, StockWriter::kOut);
                if (passThrough)
                    write(-q, PurchaseReturn, PurchaseReturnRemark, StockWriter::kIn);
            }
            // The warehouse row moves by the signed quantity, so a return lowers it. Goods passing
            // through leave no stock behind and skip this.
            if (!passThrough) {
                change.stockIn = q;
                if (ctx.stock)
                    ctx.stock->MoveWarehouseRow(code, X, q);
                else
                    StockWriter::AddToWarehouseRow(conn, code, X, q);
            }
        }
    }

    // A positive price replaces the last purchase price and a negative one is added to it: 10 and
    // -1 give 9. A price of 0 leaves it alone.
    if (p > 0)
        edit.Set(T("最后进价"), p);
    else if (p < 0)
        edit.Set(T("最后进价"), edit.Num(T("最后进价")) + p);
    if (ctx.stockUp)
        edit.SetText(T("产品编号"), StockWriter::AppendUnitNumberReceipt(edit.FieldText(T("产品编号")), line.productNo));
    // the fields and the counts in one statement; the counts move by the line's quantity, so
    // that two workstations never overwrite each other's counts
    StockWriter::CountChange in;
    const StockWriter::CountChange* counts = nullptr;
    StockWriter::TotalRule rule = StockWriter::TotalRule::Identity;
    // With stockUp all counts of the line move. Without it only the quantity booked in by a
    // movement row is sent, under the AddSigned rule, and if there is none, counts stays null and
    // only the fields are written.
    if (ctx.stockUp) {
        counts = &change;
    } else if (change.stockIn != 0) {
        in.stockIn = change.stockIn;
        counts = &in;
        rule = StockWriter::TotalRule::AddSigned;
    }
    // at a branch the counts moved are the branch's own change, which the head office moves by
    const StockWriter::BranchSave by{ctx.branch, ctx.outsourced ? T("外购单") : T("进货单")};
    if (ctx.stock)
        ctx.stock->SendProductRow(code, edit.Changes(), counts, rule, by);
    else
        StockWriter::SendProductRow(conn, code, edit.Changes(), counts, rule, by);

    r.found = true;
    r.quantity = q;
    r.price = p;
    return r;
}

// Books the payment in a fixed order: lock the totals, read the balances, move them, store them,
// then add the journal row. The row's balances are worked out from the values read under the lock,
// so they agree with the totals stored.
void PostPurchasePayment(CDbConnection& conn, const PurchasePayment& pay)
{
    const double P = pay.paid;
    CUnitOfWork unit(conn); // the save's own when it has one
    CJournalWriter journal(conn);
    CJournalTotals totals = journal.LockTotals();
    // Both are the balances before the payment; the journal row below subtracts P itself.
    const double cash = totals.Value(T("现金"));
    const double net = totals.Value(T("净资产"));
    // A bank without a column of its own in the totals, or one whose column is 现金, is paid from
    // cash instead.
    const bool useBank = pay.bank && totals.HasColumn(pay.bankColumn) && pay.bankColumn != T("现金");
    // the balance as the locked totals row holds it, before this payment
    const double bankBalance = pay.bank && totals.HasColumn(pay.bankColumn) ? totals.Value(pay.bankColumn) : 0.0;
    totals.Move(useBank ? pay.bankColumn : T("现金"), -P);
    totals.Set(T("净资产"), net - P);
    if (pay.debt != 0)
        totals.Move(T("债务"), pay.debt + pay.prepay);
    journal.StoreTotals(totals);

    // A bill on which nothing is paid may still have moved the debt, so the totals are stored and
    // committed, but no journal row is written.
    if (P == 0) {
        unit.Commit();
        return;
    }
    CJournalRow row;
    row.date = pay.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    row.expense = P;
    row.income = 0.0;
    row.name = pay.mode + QLatin1Char('[') + pay.billCode + (pay.credit ? T("]预付款") : T("]现金支付"));
    QString category = pay.orderNo ? T("订单") + pay.docNo : T("进货");
    // In 10 GBK bytes 订单 takes 4, which leaves 6 for the document number: 12345678 becomes
    // 订单123456. Credit bills keep the full text.
    if (!pay.credit)
        category = Gbk::LeftBytes(category, 10);
    row.category = category;
    // an advance paid from a bank is booked on the bank, as the totals row moved it
    if (pay.credit && !useBank) {
        row.cash = cash - P;
        row.payment = T("现金");
    } else if (useBank) {
        // Cash is not touched by a bank payment, so the row repeats the old cash balance and
        // carries the change as a move on the bank's column.
        row.moved.push_back({pay.bankColumn, -P});
        row.payment = pay.bankName;
        row.cash = cash;
        // The name is passed as UTF-8 because QString::asprintf reads %s that way. A balance of
        // 1000 less 250 gives 余额:750.00.
        row.remark = QString::asprintf("%s余额:%.2f", pay.bankName.toUtf8().constData(), DbValues::RoundCents(bankBalance - P));
    } else {
        row.payment = T("现金");
        row.cash = cash - P;
    }
    row.branch = pay.branch;
    row.net = net - P;
    journal.AddRow(row);
    unit.Commit();
}

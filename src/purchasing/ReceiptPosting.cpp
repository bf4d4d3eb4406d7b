#include "purchasing/ReceiptPosting.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/JournalWriter.h"
#include "save/StockWriter.h"
#include "db/ValueText.h"
#include "save/Values.h"

#include <algorithm>

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

double Num(const CRecordset& rs, const QString& field)
{
    return ValueText::ReadStored(theApp.GetFieldText(rs, field)).value_or(0.0);
}

QString Text(const CRecordset& rs, const QString& field)
{
    return TextFile::TrimTrailingBlanks(theApp.GetFieldText(rs, field));
}

// A text cut to what a text field holds (characters), so that every engine takes it.
QString Fit(const CRecordset& rs, const QString& field, const QString& text)
{
    const int size = rs.GetDefinedSize(field);
    return size > 0 && text.size() > size ? text.left(size) : text;
}

void SetText(CRecordset& rs, const QString& field, const QString& text)
{
    rs.SetValue(field, Fit(rs, field, text));
}

// A text cut to what a column of the table holds, so that every engine takes it.
QString FitColumn(CDbConnection& conn, const QString& table, const QString& field, const QString& text)
{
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
    if (distinct.isEmpty() || distinct.size() > 500)
        return;
    QVariantList params;
    QStringList marks;
    for (qlonglong code : std::as_const(distinct)) {
        params << code;
        marks << T("?");
    }
    products.Open(conn, T("SELECT * FROM 产品 WHERE 产品编码 IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                  params, adOpenStatic);
    int pos = 1;
    for (; !products.IsEOF(); products.MoveNext())
        productRows.insert(products.GetValue(T("产品编码")).toLongLong(), pos++);
}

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
            ctx.productRows->erase(at);
        }
    }
    CRecordset& prod = shared ? *shared : own;
    if (codeOk && !shared && ctx.stock)
        ctx.stock->Send(); // the counts an earlier line of the product changed, read again below
    if (codeOk && !shared)
        own.Open(conn, T("SELECT * FROM 产品 WHERE 产品编码=?"), {code}, adOpenStatic);
    if (!codeOk || prod.IsEOF()) {
        if (notices)
            *notices << T("产品库中无") + line.code + T("产品!");
        return r;
    }

    const double m = Num(prod, T("门店数"));
    const double w = Num(prod, T("仓库数"));
    const QString& X = line.store;
    double p = line.price;
    double q = line.quantity;
    const QString U = TextFile::TrimTrailingBlanks(line.unit);
    QString B = U;

    // Unit learning and conversion: 1 最大单位 = 系数2 units, 1 中间单位 = 系数2 / 系数1.
    if (!U.isEmpty()) {
        if (prod.IsNull(T("单位"))) {
            prod.SetValue(T("单位"), U);
        } else {
            QString u = Text(prod, T("单位"));
            if (u.isEmpty()) {
                prod.SetValue(T("单位"), U);
                u = U;
            } else {
                B = u;
            }
            if (u != U) {
                if (prod.IsNull(T("中间单位"))) {
                    prod.SetValue(T("中间单位"), U);
                    prod.SetValue(T("系数2"), 1);
                } else {
                    QString m2 = Text(prod, T("中间单位"));
                    if (m2.isEmpty()) {
                        prod.SetValue(T("中间单位"), U);
                        prod.SetValue(T("系数2"), 1);
                        m2 = U;
                    }
                    if (m2 == U) {
                        const double k2 = Num(prod, T("系数2"));
                        const double k1 = Num(prod, T("系数1"));
                        if (k2 > 0 && k1 > 0) {
                            q = k2 * q / k1;
                            p = p / (k2 / k1);
                        }
                    } else if (prod.IsNull(T("最大单位"))) {
                        prod.SetValue(T("最大单位"), U);
                        prod.SetValue(T("系数1"), 1);
                    } else {
                        QString x = Text(prod, T("最大单位"));
                        if (x.isEmpty()) {
                            prod.SetValue(T("最大单位"), U);
                            prod.SetValue(T("系数1"), 1);
                            x = U;
                        }
                        if (x == U) {
                            const double k2 = Num(prod, T("系数2"));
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
    double c = Num(prod, T("成本价"));
    if (c == 0)
        c = Num(prod, T("最后进价"));
    if (p > 0) {
        const double s = q + w + m;
        if (s != 0)
            c = (q * p + (w + m) * c) / s;
    } else {
        const double s = w + m;
        if (s != 0)
            c = (q * p + c * s) / s;
    }
    c = ValueText::ReadStored(QString::asprintf("%8.3f", c)).value_or(c);
    prod.SetValue(T("成本价"), c);
    if (!ctx.date.isEmpty())
        prod.SetValue(T("入库日期"), ctx.date);

    const bool shop = X == StockWriter::kShop;
    const bool passThrough = X == StockWriter::kPassThrough;
    StockWriter::CountChange change;
    if (shop)
        change.store = q;
    if (p >= 0) {
        if (!shop && !passThrough)
            change.warehouse = q;
        if (ctx.autoStockIn && !shop) {
            using namespace StockWriter::Reason;
            StockWriter::MovementRow mv;
            mv.date = ctx.date;
            mv.productCode = code;
            mv.category = FitColumn(conn, T("出入库明细"), T("产品类别"), theApp.GetFieldText(prod, T("产品类别")));
            mv.name = FitColumn(conn, T("出入库明细"), T("产品名称"), line.name);
            mv.unit = FitColumn(conn, T("出入库明细"), T("单位"), B);
            mv.warehouse = X;
            mv.warehouseCode = line.warehouseCode;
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
            if (q > 0) {
                write(q, passThrough ? (ctx.outsourced ? OutsourcedPassThroughIn : PassThroughIn)
                                     : (ctx.outsourced ? OutsourcedIn : PurchaseIn),
                      remark, StockWriter::kIn);
                if (passThrough)
                    write(q, ctx.outsourced ? OutsourcedPassThroughOut : PassThroughOut, remark, StockWriter::kOut);
            } else {
                // a return to the supplier; through the pass-through store it is taken back
                // into the store and leaves it at once
                write(-q, PurchaseReturn, PurchaseReturnRemark, StockWriter::kOut);
                if (passThrough)
                    write(-q, PurchaseReturn, PurchaseReturnRemark, StockWriter::kIn);
            }
            if (!passThrough) {
                change.stockIn = q;
                if (ctx.stock)
                    ctx.stock->MoveWarehouseRow(code, X, q);
                else
                    StockWriter::AddToWarehouseRow(conn, code, X, q);
            }
        }
    }

    if (p > 0)
        prod.SetValue(T("最后进价"), p);
    else if (p < 0)
        prod.SetValue(T("最后进价"), Num(prod, T("最后进价")) + p);
    if (ctx.stockUp)
        SetText(prod, T("产品编号"),
                StockWriter::AppendUnitNumberReceipt(theApp.GetFieldText(prod, T("产品编号")), line.productNo));
    if (prod.IsEditing())
        prod.Update();
    // the counts move by the line's quantity in one statement each, so that two
    // workstations never overwrite each other's counts
    // (the product was just read: sent ahead)
    auto sendCounts = [&](const StockWriter::CountChange& c, StockWriter::TotalRule rule) {
        if (ctx.stock)
            ctx.stock->SendCounts(code, c, rule);
        else
            StockWriter::SendProductCounts(conn, code, c, rule);
    };
    if (ctx.stockUp) {
        sendCounts(change, StockWriter::TotalRule::Identity);
    } else if (change.stockIn != 0) {
        StockWriter::CountChange in;
        in.stockIn = change.stockIn;
        sendCounts(in, StockWriter::TotalRule::AddSigned);
    }

    r.found = true;
    r.quantity = q;
    r.price = p;
    return r;
}

void PostPurchasePayment(CDbConnection& conn, const PurchasePayment& pay)
{
    const double P = pay.paid;
    CUnitOfWork unit(conn); // the save's own when it has one
    CJournalWriter journal(conn);
    CJournalTotals totals = journal.LockTotals();
    const double cash = totals.Value(T("现金"));
    const double net = totals.Value(T("净资产"));
    const bool useBank = pay.bank && totals.HasColumn(pay.bankColumn) && pay.bankColumn != T("现金");
    // the balance as the locked totals row holds it, before this payment
    const double bankBalance = pay.bank && totals.HasColumn(pay.bankColumn) ? totals.Value(pay.bankColumn) : 0.0;
    totals.Move(useBank ? pay.bankColumn : T("现金"), -P);
    totals.Set(T("净资产"), net - P);
    if (pay.debt != 0)
        totals.Move(T("债务"), pay.debt + pay.prepay);
    journal.StoreTotals(totals);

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
    if (!pay.credit)
        category = Gbk::LeftBytes(category, 10);
    row.category = category;
    if (pay.credit) {
        row.cash = cash - P;
        row.payment = T("现金");
    } else if (useBank) {
        row.moved.push_back({pay.bankColumn, -P});
        row.payment = pay.bankName;
        row.cash = cash;
        row.remark = QString::asprintf("%s余额:%.2f", pay.bankName.toUtf8().constData(), bankBalance - P);
    } else {
        row.payment = T("现金");
        row.cash = cash - P;
    }
    row.branch = pay.branch;
    row.net = net - P;
    journal.AddRow(row);
    unit.Commit();
}

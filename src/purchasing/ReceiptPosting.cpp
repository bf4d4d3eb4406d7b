#include "purchasing/ReceiptPosting.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

double Num(const CRecordset& rs, const QString& field)
{
    return theApp.GetFieldText(rs, field).toDouble();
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

// One movement row of a receipt line.
struct Movement {
    double quantity = 0;
    QString reason, remark, direction;
};

void AddMovementRow(CRecordset& rs, const CRecordset& product, const ReceiptLineInput& line, const QString& unit,
                    const QString& warehouseCode, const ReceiptContext& ctx, double price, const Movement& m)
{
    rs.AddNew();
    rs.SetValue(T("产品编码"), product.GetValue(T("产品编码")));
    SetText(rs, T("产品类别"), theApp.GetFieldText(product, T("产品类别")));
    SetText(rs, T("产品名称"), line.name);
    SetText(rs, T("单位"), unit);
    SetText(rs, T("仓库名称"), line.store);
    SetText(rs, T("仓库代号"), warehouseCode);
    SetText(rs, T("单据编号"), ctx.billCode);
    rs.SetValue(T("数量"), m.quantity);
    SetText(rs, T("理由"), m.reason);
    SetText(rs, T("备注"), m.remark);
    rs.SetValue(T("出入库"), m.direction);
    rs.SetValue(T("内部调整"), T("否"));
    if (!ctx.date.isEmpty())
        rs.SetValue(T("日期"), ctx.date);
    rs.SetValue(T("单价"), price);
    rs.Update();
}

// Quantity q into (negative: out of) the per-warehouse row of the product and warehouse.
void MoveWarehouseRow(CDbConnection& conn, const CRecordset& product, const QString& warehouse, double q)
{
    CRecordset rs;
    rs.Open(conn, T("Select * from 产品仓库分布 where 产品编码=? AND 仓库名称=?"),
            {product.GetValue(T("产品编码")), warehouse}, adOpenStatic);
    if (rs.IsEOF()) {
        rs.AddNew();
        rs.SetValue(T("产品编码"), product.GetValue(T("产品编码")));
        SetText(rs, T("产品类别"), theApp.GetFieldText(product, T("产品类别")));
        if (!product.IsNull(T("序号")))
            rs.SetValue(T("排序号"), product.GetValue(T("序号")));
        SetText(rs, T("产品名称"), theApp.GetFieldText(product, T("产品名称")));
        SetText(rs, T("产品规格"), theApp.GetFieldText(product, T("规格型号")));
        rs.SetValue(T("产品数量"), q);
        SetText(rs, T("仓库代号"), theApp.GetFieldText(product, T("仓库代号")));
        SetText(rs, T("仓库名称"), warehouse);
    } else {
        rs.SetValue(T("产品数量"), Num(rs, T("产品数量")) + q);
    }
    rs.Update();
}

QString JoinUnitNumbers(const QString& list, const QString& added)
{
    QString l = list;
    if (!l.isEmpty())
        l += QLatin1Char(',');
    l += added;
    while (l.contains(QStringLiteral(",,")))
        l.replace(QStringLiteral(",,"), QStringLiteral(","));
    while (l.startsWith(QLatin1Char(',')))
        l.remove(0, 1);
    while (l.endsWith(QLatin1Char(',')))
        l.chop(1);
    return Gbk::LeftBytes(l, 50);
}

} // namespace

ReceiptLineResult UpdateReceiptLine(CDbConnection& conn, const ReceiptLineInput& line, const ReceiptContext& ctx,
                                    QStringList* notices)
{
    ReceiptLineResult r;
    bool codeOk = false;
    const qlonglong code = line.code.trimmed().toLongLong(&codeOk);
    CRecordset prod;
    if (codeOk)
        prod.Open(conn, T("SELECT * FROM 产品 WHERE 产品编码=?"), {code}, adOpenStatic);
    if (!codeOk || prod.IsEOF()) {
        if (notices)
            *notices << T("产品库中无") + line.code + T("产品!");
        return r;
    }

    double m = Num(prod, T("门店数"));
    double w = Num(prod, T("仓库数"));
    const QString& X = line.store;
    double p = line.price.trimmed().toDouble();
    double q = line.quantity.trimmed().toDouble();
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
    c = QString::asprintf("%8.3f", c).trimmed().toDouble();
    prod.SetValue(T("成本价"), c);
    if (!ctx.date.isEmpty())
        prod.SetValue(T("入库日期"), ctx.date);

    const bool shop = X == T("门店");
    const bool passThrough = X == T("现进现出");
    if (shop)
        m += q;
    if (p >= 0) {
        if (!shop && !passThrough)
            w += q;
        if (ctx.autoStockIn && !shop) {
            QString whCode = line.warehouseCode;
            if (whCode == QStringLiteral("000") && !ctx.currentWarehouseCode.isEmpty())
                whCode = ctx.currentWarehouseCode;
            CRecordset mv;
            mv.Open(conn, T("SELECT * FROM 出入库明细 where false"), {}, adOpenStatic);
            const QString in = ctx.outsourced ? T("外购进货增加") : T("进货增加");
            const QString passIn = ctx.outsourced ? T("外购现进现出增加") : T("现进现出增加");
            const QString passOut = ctx.outsourced ? T("外购现进现出减少") : T("现进现出减少");
            if (q > 0) {
                AddMovementRow(mv, prod, line, B, whCode, ctx, p,
                               {q, passThrough ? passIn : in, line.remark, T("入库")});
                if (passThrough)
                    AddMovementRow(mv, prod, line, B, whCode, ctx, p, {q, passOut, line.remark, T("出库")});
            } else {
                // a return to the supplier; through the pass-through store it comes back
                // out of the supplier's hands into the store and leaves it at once
                AddMovementRow(mv, prod, line, B, whCode, ctx, p, {-q, T("退货"), T("退货自动减少"), T("出库")});
                if (passThrough)
                    AddMovementRow(mv, prod, line, B, whCode, ctx, p, {-q, T("退货"), T("退货自动减少"), T("入库")});
            }
            if (!passThrough) {
                prod.SetValue(T("入库数"), Num(prod, T("入库数")) + q);
                MoveWarehouseRow(conn, prod, X, q);
            }
        }
    }

    if (ctx.stockUp) {
        prod.SetValue(T("门店数"), m);
        prod.SetValue(T("仓库数"), w);
        prod.SetValue(T("库存数"), w + m);
    }
    if (p > 0)
        prod.SetValue(T("最后进价"), p);
    else if (p < 0)
        prod.SetValue(T("最后进价"), Num(prod, T("最后进价")) + p);
    if (ctx.stockUp)
        SetText(prod, T("产品编号"), JoinUnitNumbers(theApp.GetFieldText(prod, T("产品编号")), line.productNo));
    if (prod.IsEditing())
        prod.Update();

    r.found = true;
    r.quantity = q;
    r.price = p;
    return r;
}

double BankBalance(CDbConnection& conn, const QString& bankColumn)
{
    if (bankColumn.isEmpty())
        return 0;
    CRecordset totals;
    totals.Open(conn, T("SELECT * FROM 收支明细表0 where 收支类别='合计项'"), {}, adOpenStatic);
    if (totals.IsEOF() || !totals.HasField(bankColumn))
        return 0;
    return Num(totals, bankColumn);
}

void PostPurchasePayment(CDbConnection& conn, const PurchasePayment& pay, double bankBalance)
{
    const double P = pay.paid;
    CRecordset totals;
    totals.Open(conn, T("SELECT * FROM 收支明细表0 where 收支类别='合计项'"), {}, adOpenStatic);
    if (totals.IsEOF())
        throw CDbException(T("收支明细表0中没有合计项"));
    const double cash = Num(totals, T("现金"));
    const double net = Num(totals, T("净资产"));
    const bool useBank = pay.bank && totals.HasField(pay.bankColumn) && pay.bankColumn != T("现金");
    if (useBank)
        totals.SetValue(pay.bankColumn, Num(totals, pay.bankColumn) - P);
    else
        totals.SetValue(T("现金"), cash - P);
    totals.SetValue(T("净资产"), net - P);
    if (pay.debt != 0)
        totals.SetValue(T("债务"), Num(totals, T("债务")) + pay.debt + pay.prepay);
    totals.Update();

    if (P == 0)
        return;
    CRecordset row;
    row.Open(conn, T("SELECT * FROM 收支明细表 where false"), {}, adOpenStatic);
    row.AddNew();
    row.SetValue(T("日期"), pay.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    row.SetValue(T("支"), P);
    row.SetValue(T("收"), 0.0);
    row.SetValue(T("收支名称"),
                 pay.mode + QLatin1Char('[') + pay.billCode + (pay.credit ? T("]预付款") : T("]现金支付")));
    QString category = pay.orderNo ? T("订单") + pay.docNo : T("进货");
    if (!pay.credit)
        category = Gbk::LeftBytes(category, 10);
    row.SetValue(T("收支类别"), category);
    if (pay.credit) {
        row.SetValue(T("现金"), cash - P);
        row.SetValue(T("支付方式"), T("现金"));
    } else if (useBank) {
        row.SetValue(pay.bankColumn, -P);
        row.SetValue(T("支付方式"), pay.bankName);
        row.SetValue(T("现金"), cash);
        row.SetValue(T("备注"), QString::asprintf("%s余额:%.2f", pay.bankName.toUtf8().constData(), bankBalance - P));
    } else {
        row.SetValue(T("支付方式"), T("现金"));
        row.SetValue(T("现金"), cash - P);
    }
    if (!pay.branch.isEmpty())
        row.SetValue(T("分店名称"), pay.branch);
    row.SetValue(T("净资产"), net - P);
    row.Update();
}

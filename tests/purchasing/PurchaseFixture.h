#pragma once
// A fresh account set for the purchase tests: products, suppliers, warehouses, the journal
// totals, and a goods receipt (or other bill) reserved and filled line by line.
#include "purchasing/PurchaseBill.h"
#include "support/InsertRow.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include "common/SaveBoxes.h"

#include "core/Rights.h"
#include "db/Recordset.h"

#include <QStringList>
#include <initializer_list>
#include <utility>

class PurchaseFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("张三");
        theApp.m_strBankName[0] = U("工行");
        theApp.m_strBankName[1] = U("农行");
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '仓库1')"));
        theApp.LoadWarehouseTables();
    }

    // The purchase save as the screen runs it: the questions and notices through the message
    // boxes (the fixture's hook), the outcome's notices and message shown after; 1 when saved.
    int SaveBill(CPurchaseBill& bill)
    {
        CBoxQuestions ask;
        m_outcome = Purchase::SaveBill(theApp.SaveContext(), bill, ask);
        ShowSaveOutcome(m_outcome);
        return m_outcome.Saved() ? 1 : 0;
    }
    CSaveOutcome m_outcome;

    QString Insert(const char* table, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        return InsertRowKey(Db(), U(table), KeyOf(table), values).toString();
    }
    static QString KeyOf(const char* table)
    {
        const QString t = U(table);
        if (t == U("产品"))
            return U("产品编码");
        if (t == U("供应商"))
            return U("供应商编码");
        if (t == U("客户"))
            return U("客户编码");
        return t + U("编码");
    }
    QVariant Value(const QString& sql, const QVariantList& params = {}) { return Db().QueryValue(sql, params); }
    double Num(const QString& sql, const QVariantList& params = {}) { return Value(sql, params).toDouble(); }
    int Count(const QString& table, const QString& where = {}, const QVariantList& params = {})
    {
        return Value(U("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : U(" WHERE ") + where), params)
            .toInt();
    }
    QString Product(const QString& code, const char* field)
    {
        return Value(U("SELECT ") + U(field) + U(" FROM 产品 WHERE 产品编码=?"), {code.toLongLong()}).toString();
    }
    void SetCash(double cash)
    {
        Db().Execute(U("UPDATE 收支明细表0 SET 现金=?, 净资产=? WHERE 收支类别='合计项'"), {cash, cash});
    }

    // A reserved header of the mode; the bill's fields and switches as the screen starts.
    CPurchaseBill NewBill(const QString& mode = U("进货单"))
    {
        CPurchaseBill bill;
        bill.m_strMode = mode;
        const QString dateField = mode == U("采购单") ? U("日期") : U("进货日期");
        Db().Execute(U("INSERT INTO ") + mode + U(" (") + dateField + U(", 经手人, 备注) VALUES ('2026-12-14', ?, '')"),
                     {theApp.m_strUser});
        bill.m_strCode = Value(U("SELECT MAX(") + mode + U("编码) FROM ") + mode).toString();
        bill.m_strDate = U("2026-12-14");
        bill.m_bRound = false;
        bill.LoadLineFields(Db());
        return bill;
    }
    // A goods-receipt line: product, quantity, unit, price, store, supplier.
    PurchaseLine& AddLine(CPurchaseBill& bill, const QString& code, const QString& qty, const QString& unit,
                          const QString& price, const QString& store = U("仓库1"),
                          const QString& supplier = U("甲供应商"))
    {
        const PurchaseLayout lay = bill.Layout();
        PurchaseLine& l = bill.AppendLine();
        l.SetCell(lay.link, bill.m_strCode);
        l.SetCell(lay.code, code);
        l.SetCell(lay.name, U("产品") + code);
        l.SetCell(lay.qty, qty);
        l.SetCell(lay.unit, unit);
        l.SetCell(lay.price, price);
        l.SetCell(lay.store, store);
        l.SetCell(lay.supplier, supplier);
        l.SetCell(lay.date, bill.m_strDate);
        l.SetCell(lay.settle, bill.m_bCredit ? U("赊帐") : U("现金"));
        if (lay.warehouse)
            l.SetCell(lay.warehouse, theApp.GetWarehouseCode(store));
        return l;
    }
    QString DocFile(const QString& mode) { return Purchase::DocNumberPath(theApp.m_strAppDir, mode); }
};

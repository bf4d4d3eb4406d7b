#pragma once
// Two sites for the branch exchange: the program's own database (theApp, in the fixture's
// home) and a second site's database in a home of its own, with small writers of the rows
// the exchange carries. The writers of lines and movements write beside them the branch's own
// change of the counts (分店变动) as the branch's saves do; the head office moves by that.
#include "admin/AdminCommands.h"
#include "admin/ExchangeDatabase.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include "db/Connection.h"
#include "db/Recordset.h"

#include <QDate>
#include <QDir>
#include <QPair>

class ExchangeSites : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        TestEngine::CreateSchemaDatabase(m_otherHome.File(U("Qelvo.mdb")));
        m_other.Open(m_otherHome.File(U("Qelvo.mdb")));
    }
    void TearDown() override
    {
        m_other.Close();
        AppFixture::TearDown();
    }

    // The commands' context on the program's own site.
    static AdminContext Context() { return AdminContext{theApp, nullptr, {}, {}, {}, {}}; }
    // The day of the tests and a time on it.
    static QDate Day() { return QDate(2026, 3, 15); }
    static QString At(const char* time = "10:00:00") { return U("2026-03-15 ") + U(time); }

    static qlonglong Last(CDbConnection& c, const QString& table, const QString& key)
    {
        return c.QueryValue(U("SELECT MAX(%1) FROM %2").arg(key, table)).toLongLong();
    }
    static void Product(CDbConnection& c, qlonglong code, const char* name, double store, double warehouse,
                        const QVariant& remark = {})
    {
        c.Execute(U("INSERT INTO 产品 (产品编码, 产品名称, 门店数, 仓库数, 库存数, 入库数, 出库数, 备注) "
                    "VALUES (?, ?, ?, ?, ?, 1, 2, ?)"),
                  {code, U(name), store, warehouse, store + warehouse, remark});
    }
    // A bill header of table (进货单, 销货单, 出入库单); returns its key.
    static qlonglong Bill(CDbConnection& c, const char* table, const QString& branch, const QString& date,
                          const QVariant& remark = {})
    {
        const QString t = U(table);
        const QString dateCol = t == U("进货单") ? U("进货日期") : t == U("销货单") ? U("销货日期") : U("日期");
        const QString branchCol = t == U("进货单") ? U("进货分店") : t == U("销货单") ? U("销货分店") : U("仓库名称");
        c.Execute(U("INSERT INTO %1 (%2, %3, 备注) VALUES (?, ?, ?)").arg(t, dateCol, branchCol), {date, branch, remark});
        return Last(c, t, t + U("编码"));
    }
    // The branch's own change of product's counts (named name: none, null), dated date (none: At()).
    static void Change(CDbConnection& c, qlonglong product, double store, double warehouse, const char* name = nullptr,
                       const QString& date = {}, const QString& branch = QStringLiteral("分店A"))
    {
        if (store == 0 && warehouse == 0)
            return;
        c.Execute(U("INSERT INTO 分店变动 (日期, 分店名称, 产品编码, 产品名称, 门店数, 仓库数, 库存数, 净资产, 理由) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, 0, 'x')"),
                  {date.isEmpty() ? At() : date, branch, product, name ? QVariant(U(name)) : QVariant(), store, warehouse,
                   store + warehouse});
    }
    // A sales line of product (named name) from place; a line from the shop lowers 门店数.
    static void SalesLine(CDbConnection& c, qlonglong bill, qlonglong product, double qty, const char* place,
                          const char* name = "品")
    {
        c.Execute(U("INSERT INTO 销货明细 (销货单编码, 产品编码, 产品, 数量, 存放地, 日期) VALUES (?, ?, ?, ?, ?, ?)"),
                  {bill, product, U(name), qty, U(place), At()});
        if (U(place) == U("门店"))
            Change(c, product, -qty, 0, name);
    }
    // A purchase line of product into place (none: no 存放地), without a product name; a line
    // into the shop raises 门店数.
    static void PurchaseLine(CDbConnection& c, qlonglong bill, qlonglong product, double qty, const char* place = nullptr)
    {
        c.Execute(U("INSERT INTO 进货明细 (进货单编码, 产品编码, 数量, 存放地, 日期) VALUES (?, ?, ?, ?, ?)"),
                  {bill, product, qty, place ? QVariant(U(place)) : QVariant(), At()});
        if (place && U(place) == U("门店"))
            Change(c, product, qty, 0);
    }
    struct Move {
        qlonglong bill = 0;
        QString date;
        qlonglong product = 0;
        double qty = 0;
        const char* direction = "入库";
        const char* warehouse = "二仓";
        const char* internal = "否";
        const char* reason = "进货增加";
        const char* docNo = "D1";
        const char* name = nullptr; // 产品名称 (none: null)
        bool counted = true;        // with the branch's change of the counts its save made
    };
    // A movement; counted, with the change its save made: an ordinary one 门店数 (the shop) or
    // 仓库数 by its 数量, up for 入库; a transfer (内部调整 是) of a stock bill 门店数 and 仓库数
    // against each other when one side is the shop; an automatic transfer nothing.
    static void Movement(CDbConnection& c, const Move& m)
    {
        if (m.counted) {
            const double signedQty = U(m.direction) == U("入库") ? m.qty : -m.qty;
            const bool shop = U(m.warehouse) == U("门店");
            if (U(m.internal) != U("是"))
                Change(c, m.product, shop ? signedQty : 0, shop ? 0 : signedQty, m.name, m.date);
            else if (m.bill != 0 && shop)
                Change(c, m.product, signedQty, -signedQty, m.name, m.date);
        }
        c.Execute(U("INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 数量, 出入库, 仓库名称, 仓库代号, 内部调整, 理由, "
                    "单据编号, 产品名称) VALUES (?, ?, ?, ?, ?, ?, '02', ?, ?, ?, ?)"),
                  {m.bill, m.date.isEmpty() ? At() : m.date, m.product, m.qty, U(m.direction), U(m.warehouse),
                   U(m.internal), U(m.reason), U(m.docNo), m.name ? QVariant(U(m.name)) : QVariant()});
    }
    static qlonglong Journal(CDbConnection& c, const QString& date, const QString& branch, double in, double out,
                             double demand = 0, double claims = 0, const char* category = "销售")
    {
        c.Execute(U("INSERT INTO 收支明细表 (日期, 收支类别, 收支名称, 收, 支, 现金, 活期, 债权, 净资产, 分店名称) "
                    "VALUES (?, ?, 'x', ?, ?, 999, ?, ?, 888, ?)"),
                  {date, U(category), in, out, demand, claims, branch});
        return Last(c, U("收支明细表"), U("收支编码"));
    }
    // A journal row as a posting writes it: its payment, the amount it moves in each account
    // named (活期, 银行2, 债务 …) and the cash balance after it.
    struct Posting {
        const char* date = "10:00:00";
        double in = 0, out = 0;
        const char* payment = "现金";
        QList<QPair<const char*, double>> moved;
        double cash = 0;
    };
    static qlonglong Journal(CDbConnection& c, const QString& branch, const Posting& p)
    {
        QString columns = U("日期, 收支类别, 收支名称, 收, 支, 支付方式, 现金, 分店名称");
        QString marks = U("?, '销售', 'x', ?, ?, ?, ?, ?");
        QVariantList values{At(p.date), p.in, p.out, U(p.payment), p.cash, branch};
        for (const auto& [column, amount] : p.moved) {
            columns += U(", ") + U(column);
            marks += U(", ?");
            values << amount;
        }
        c.Execute(U("INSERT INTO 收支明细表 (%1) VALUES (%2)").arg(columns, marks), values);
        return Last(c, U("收支明细表"), U("收支编码"));
    }
    // The exchange file at path received at the site of c (its program folder home) by
    // receive: loaded, merged, and kept in place of the site's exchange file when it succeeded.
    template <class Receive>
    static CSaveOutcome ReceiveAt(CDbConnection& c, const QString& home, const QString& path, const Receive& receive)
    {
        Exchange::Loaded loaded = Exchange::LoadExchangeFile(home, path);
        if (!loaded.file)
            return CSaveOutcome::Refusal(loaded.error);
        const CSaveOutcome out = receive(c, loaded.file->Conn());
        if (out.Saved()) {
            EXPECT_EQ(loaded.file->Keep(), QString());
        }
        return out;
    }
    static double Num(CDbConnection& c, const QString& sql, const QVariantList& params = {})
    {
        return c.QueryValue(sql, params).toDouble();
    }
    static int Count(CDbConnection& c, const QString& table, const QString& where = U("1=1"),
                     const QVariantList& params = {})
    {
        return c.QueryValue(U("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), params).toInt();
    }
    // The dated files of a folder.
    static QStringList DatedCopies(const QString& dir);

    CTempHome m_otherHome;
    CDbConnection m_other;
};

inline QStringList ExchangeSites::DatedCopies(const QString& dir)
{
    return QDir(dir).entryList({U("*(*)*Qelvo2.mdb")}, QDir::Files);
}

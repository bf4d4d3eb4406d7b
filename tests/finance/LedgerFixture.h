/*
 * Writes single journal rows for a test and reads them back. Add turns a Row into an INSERT with
 * bound values and returns a key, which Field uses to read one column of that row through Value.
 * No balance is computed: the figures go in as the Row gives them.
 */
#pragma once
// A fresh account set with journal rows written straight into the table (the fixture's own
// rows, not postings), and the helpers the cash-book tests share.
#include "support/AppFixture.h"
#include "support/TableQuestions.h"
#include "support/Utf8Text.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"

#include <QString>
#include <QVariant>

class LedgerFixture : public AppFixture {
protected:
    struct Row {
        qlonglong key = 0; // 0: the next key
        const char* date = "2024-03-05 08:30:00";
        const char* category = "收入";
        const char* name = "";
        double in = 0, out = 0, cash = 0;
        const char* payment = "现金";
        double card = 0, demand = 0, fixed = 0, bank1 = 0, bank2 = 0;
        QVariant origin = 1;
        const char* remark = "";
    };
    // The result is the highest key in the table, so it is the new row's as long as no row has a
    // higher one.
    qlonglong Add(const Row& r)
    {
        QVariantList p{r.date, U(r.category), U(r.name), r.in, r.out, U(r.payment), r.cash, r.card, r.demand,
                       r.fixed, r.bank1, r.bank2, r.origin, U(r.remark)};
        QString cols = U("日期, 收支类别, 收支名称, 收, 支, 支付方式, 现金, 信用卡, 活期, 定期, 银行1, 银行2, 原编码, 备注");
        QString marks = U("?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?");
        // Name, mark and value all go in front, which keeps the three lists in step.
        if (r.key) {
            cols = U("收支编码, ") + cols;
            marks = U("?, ") + marks;
            p.prepend(r.key);
        }
        Db().Execute(U("INSERT INTO 收支明细表 (%1) VALUES (%2)").arg(cols, marks), p);
        return Db().QueryValue(U("SELECT MAX(收支编码) FROM 收支明细表")).toLongLong();
    }
    QVariant Value(const QString& sql, const QVariantList& p = {}) { return Db().QueryValue(sql, p); }
    QVariant Field(qlonglong key, const char* column)
    {
        return Value(U("SELECT %1 FROM 收支明细表 WHERE 收支编码=?").arg(U(column)), {key});
    }
};

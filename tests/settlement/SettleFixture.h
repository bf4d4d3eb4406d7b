/*
 * Puts settlement tests on an account set in a known state, with helpers that write bill headers
 * and lines by direct SQL and read single values back. A header comes first: the code Bill returns
 * is what Line stores as its link. The message box hook set in SetUp and the m_ask object work on
 * the same m_messages, m_answers and m_nAnswer, so one script of replies covers both. Totals and
 * Journal read what a save posted, while Snapshot turns the affected tables into text for an
 * equality check.
 */
#pragma once
// A fresh account set with sales bills, goods receipts and outsourced purchases and their
// lines, the journal totals, and message boxes and the saves' questions answered from a queue.
#include "support/InsertRow.h"
#include "support/AppFixture.h"
#include "support/TableQuestions.h"
#include "support/Utf8Text.h"

#include "core/Rights.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QStringList>
#include <deque>
#include <initializer_list>
#include <utility>

class SettleFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("张三");
        theApp.m_strBankName[0] = U("工行");
        theApp.m_strBankName[1] = U("农行");
        theApp.m_strLastBankName.clear();
        theApp.m_strLastBankColumn.clear();
        theApp.m_bTradingEdition = 1;
        m_nAnswer = IDYES;
        // The hook captures this, so it works on the members of the running test. With m_answers
        // holding only IDNO, the first box gets IDNO and the second falls back to m_nAnswer, which
        // is IDYES unless the test changes it.
        SetMessageBoxHook([this](const QString& text, unsigned) {
            m_messages << text;
            if (m_answers.empty())
                return m_nAnswer;
            const int a = m_answers.front();
            m_answers.pop_front();
            return a;
        });
    }

    // The returned string is empty and carries no key; a caller that needs the new row's key
    // queries for it, as AddLine does with MAX(序号).
    QString Insert(const char* table, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        InsertRow(Db(), U(table), values);
        return QString();
    }
    // A bill header with its code; the date of a purchase header is 进货日期.
    QString Bill(const char* table, double due, double paid, const QString& party = U("甲"),
                 const QString& remark = QString(), const QString& docNo = QString())
    {
        const QString t = U(table);
        const bool sales = t == U("销货单");
        // Both column lists name date, due, paid and party in the same order, so one parameter
        // list serves sales and purchase headers.
        Db().Execute(U("INSERT INTO ") + t + (sales ? U(" (销货日期, 应收金额, 已收金额, 客户名") : U(" (进货日期, 应付金额, 已付金额, 供应商")) +
                         U(", 备注, 单据编号, 仓库代号) VALUES (?, ?, ?, ?, ?, ?, '001')"),
                     {U("2026-12-01"), due, paid, party, remark, docNo});
        return Db().QueryValue(U("SELECT MAX(") + t + U("编码) FROM ") + t).toString();
    }
    void Line(const char* table, const QString& code, double qty, double price, double amount,
              const QVariant& order = QVariant(), int product = 1)
    {
        const QString t = U(table);
        // A table other than the two named here is treated as 外购明细.
        const QString link = t == U("销货明细") ? U("销货单编码") : t == U("进货明细") ? U("进货单编码") : U("外购单编码");
        Db().Execute(U("INSERT INTO ") + t + U(" (") + link +
                         U(", 产品编码, 数量, 单价, 金额, 结帐情况, 日期) VALUES (?, ?, ?, ?, ?, '赊帐', ?)"),
                     {code.toLongLong(), product, qty, price, amount, U("2026-12-01")});
        // The update finds its row by the highest 序号, so it has to follow the insert directly. An
        // invalid QVariant leaves 生产单编码 untouched.
        if (order.isValid())
            Db().Execute(U("UPDATE ") + t + U(" SET 生产单编码=? WHERE 序号=(SELECT MAX(序号) FROM ") + t + U(")"),
                         {order});
    }
    QVariant Value(const QString& sql, const QVariantList& params = {}) { return Db().QueryValue(sql, params); }
    double Num(const QString& sql, const QVariantList& params = {}) { return Value(sql, params).toDouble(); }
    int Count(const QString& table, const QString& where = {}, const QVariantList& params = {})
    {
        return Value(U("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : U(" WHERE ") + where), params)
            .toInt();
    }
    double Totals(const char* column)
    {
        return Num(U("SELECT ") + U(column) + U(" FROM 收支明细表0 WHERE 收支类别='合计项'"));
    }
    void SetTotals(const char* column, double value)
    {
        Db().Execute(U("UPDATE 收支明细表0 SET ") + U(column) + U("=? WHERE 收支类别='合计项'"), {value});
    }
    // nth counts from zero in 收支编码 order, so 0 reads the row with the lowest code.
    QVariant Journal(const char* column, int nth = 0)
    {
        return Value(U("SELECT ") + U(column) + U(" FROM 收支明细表 ORDER BY 收支编码 LIMIT 1 OFFSET ") +
                     QString::number(nth));
    }
    void ChooseBank(int index)
    {
        theApp.GetBankColumn(theApp.m_strBankName[index]);
    }
    // The rows of the tables a settlement writes, as one text, to compare before and after.
    QString Snapshot()
    {
        QString s;
        // ORDER BY 1 keeps the text independent of the order in which rows are read. 操作记录
        // contributes only its row count, so an added entry shows but an edited one does not.
        for (const char* q : {"SELECT * FROM 销货单 ORDER BY 1", "SELECT * FROM 进货单 ORDER BY 1",
                              "SELECT * FROM 外购单 ORDER BY 1", "SELECT * FROM 销货明细 ORDER BY 1",
                              "SELECT * FROM 进货明细 ORDER BY 1", "SELECT * FROM 外购明细 ORDER BY 1",
                              "SELECT * FROM 生产单 ORDER BY 1", "SELECT * FROM 生产明细 ORDER BY 1",
                              "SELECT * FROM 收支明细表0 ORDER BY 1", "SELECT * FROM 收支明细表 ORDER BY 1",
                              "SELECT COUNT(*) FROM 操作记录"}) {
            CRecordset rs;
            rs.OpenReadOnly(Db(), U(q));
            for (; !rs.IsEOF(); rs.MoveNext())
                for (int i = 0; i < rs.GetFieldCount(); ++i)
                    s += rs.GetValue(i).toString() + U("|");
            s += U("\n");
        }
        return s;
    }
    std::deque<int> m_answers;
    // The questions of the saves, answered from m_answers (then m_nAnswer) and recorded in
    // m_messages in order with the message boxes.
    CTableQuestions m_ask{&m_messages, &m_answers, &m_nAnswer};
};

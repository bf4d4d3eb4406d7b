#pragma once
// A fresh account set for the postings of the cash book: the five bank display names 工行,
// 农行, 建行, 中行, 交行 (工行 the column 活期, 农行 定期) and a totals row with 现金 1000,
// 活期 200 and 定期 0.
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include "core/Rights.h"
#include "db/Recordset.h"

#include <QStringList>

class PostingFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("张三");
        const char* names[] = {"工行", "农行", "建行", "中行", "交行"};
        for (int i = 0; i < 5; ++i)
            theApp.m_strBankName[i] = U(names[i]);
        theApp.m_strLastBankColumn.clear();
        theApp.m_strLastBankName.clear();
        theApp.m_nLastBankIndex = 0;
        Reset();
    }
    // The journal and the fixed assets emptied, the totals row as at the start.
    void Reset()
    {
        Db().Execute(U("DELETE FROM 收支明细表"));
        Db().Execute(U("DELETE FROM 固定资产"));
        Db().Execute(U("UPDATE 收支明细表0 SET 现金=1000, 活期=200, 定期=0, 信用卡=0, 银行1=0, 银行2=0, 债权=0, "
                       "债务=0, 净资产=1200, 日期=NULL, 收支名称='初始化', 收=0, 支=0 WHERE 收支类别='合计项'"));
    }
    void TearDown() override
    {
        const char* names[] = {"活期", "定期", "信用卡", "银行1", "银行2"};
        for (int i = 0; i < 5; ++i)
            theApp.m_strBankName[i] = U(names[i]);
        AppFixture::TearDown();
    }
    QVariant Total(const char* column)
    {
        return Db().QueryValue(U("SELECT %1 FROM 收支明细表0 WHERE 收支类别='合计项'").arg(U(column)));
    }
    // A field of the last journal row.
    QVariant Row(const char* column)
    {
        return Db().QueryValue(U("SELECT %1 FROM 收支明细表 ORDER BY 收支编码 DESC LIMIT 1").arg(U(column)));
    }
    int Rows(const char* table = "收支明细表")
    {
        return Db().QueryValue(U("SELECT COUNT(*) FROM %1").arg(U(table))).toInt();
    }
    // Every row of the journal, its totals and the fixed assets as one text.
    QString Snapshot()
    {
        QString s;
        for (const char* q : {"SELECT * FROM 收支明细表0 ORDER BY 1", "SELECT * FROM 收支明细表 ORDER BY 1",
                              "SELECT * FROM 固定资产 ORDER BY 1"}) {
            CRecordset rs;
            rs.OpenReadOnly(Db(), U(q));
            for (; !rs.IsEOF(); rs.MoveNext())
                for (int i = 0; i < rs.GetFieldCount(); ++i)
                    s += rs.GetValue(i).toString() + U("|");
            s += U("\n");
        }
        return s;
    }
};

#include "db/DbTypes.h"
#include "db/SqlDialect.h"

#include <gtest/gtest.h>

TEST(SqlDialect, TranslatesTheClassicForms)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT * FROM 产品 where false", "SELECT * FROM 产品 where 0"},
        {"DELETE * FROM 收支明细表", "DELETE FROM 收支明细表"},
        {"delete  *  from t where a=1", "DELETE FROM t where a=1"},
        {"select * from t where (日期>=#2011-3-5 0:0:0#) AND (日期<=#2011-3-5 23:59:59#)",
         "select * from t where (日期>='2011-03-05 00:00:00') AND (日期<='2011-03-05 23:59:59')"},
        {"select * from t where 日期<#2013/5/6#", "select * from t where 日期<'2013-05-06 00:00:00'"},
        {"select * from t where a='#1# and false' and b=true", "select * from t where a='#1# and false' and b=-1"},
        {"alter table 聊天记录 add COLUMN 序号 int IDENTITY(1,1)", "alter table 聊天记录 add COLUMN 序号 INTEGER"},
        {"alter table 聊天记录 add COLUMN 时间 date", "alter table 聊天记录 add COLUMN 时间 DATETIME"},
        {"SELECT TOP 5 * FROM t order by a", "SELECT * FROM t order by a LIMIT 5"},
        {"select * from t where 名称 LIKE '%沙发%' and a<>1 and b is null", "select * from t where 名称 LIKE '%沙发%' and a<>1 and b is null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlDialect::Translate(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(SqlDialect, RefusesMalformedDateLiterals)
{
    EXPECT_THROW(SqlDialect::Translate(QStringLiteral("select * from t where d<#2011-13-1#")), CDbException);
    EXPECT_THROW(SqlDialect::Translate(QStringLiteral("select * from t where d<#2011-1-1")), CDbException);
}

TEST(SqlDialect, NormalisesDates)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2011-3-5", "2011-03-05 00:00:00"},
        {"2011/03/05 8:5:0", "2011-03-05 08:05:00"},
        {"2011.3.5", "2011-03-05 00:00:00"},
        {"2012-2-29 23:59:59", "2012-02-29 23:59:59"},
        {"2011-2-29", ""},
        {"2011-13-1", ""},
        {"2011-1-32", ""},
        {"2011-1-1 25:00", ""},
        {"11-1-1", ""},
        {"abc", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlDialect::NormalizeDateText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

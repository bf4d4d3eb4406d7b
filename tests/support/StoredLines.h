#pragma once
// The line rows a bill's save stored, checked row by row against the lines as typed.

#include "db/Recordset.h"

#include <QDate>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

struct StoredLine {
    QString code;
    double qty, price, amount;
    QString remark, day; // empty: the cell stored empty
};

// rs reads the line rows in their order, its first columns the bill's key, 产品编码, 数量,
// 单价, 备注, 日期 and 金额: each row is checked against its expected line (and by more,
// when given, for the columns after those), and no row is left over.
inline void ExpectStoredLines(CRecordset& rs, qlonglong billKey, const std::vector<StoredLine>& expected,
                              const std::function<void(const CRecordset&)>& more = {})
{
    for (const StoredLine& e : expected) {
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.GetValue(0).toLongLong(), billKey);
        EXPECT_EQ(rs.GetValue(1).toString(), e.code);
        EXPECT_DOUBLE_EQ(rs.GetValue(2).toDouble(), e.qty);
        EXPECT_DOUBLE_EQ(rs.GetValue(3).toDouble(), e.price);
        EXPECT_EQ(rs.GetValue(4).isNull(), e.remark.isEmpty());
        EXPECT_EQ(rs.GetValue(4).toString(), e.remark);
        EXPECT_EQ(rs.GetValue(5).isNull(), e.day.isEmpty());
        EXPECT_EQ(rs.GetValue(5).toDate().toString(QStringLiteral("yyyy-MM-dd")), e.day);
        EXPECT_DOUBLE_EQ(rs.GetValue(6).toDouble(), e.amount);
        if (more)
            more(rs);
        rs.MoveNext();
    }
    EXPECT_TRUE(rs.IsEOF());
}

// Every numeric column of the account set keeps the values the field checks let through: the
// largest and the finest of each, written as a save writes a checked value and read back
// equal, on both engines.
#include "core/SchemaUpgrade.h"
#include "db/Recordset.h"
#include "save/Values.h"
#include "support/AppFixture.h"

#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

class StoredNumbersTest : public AppFixture {};

bool IsNumber(int type)
{
    switch (type) {
    case adSmallInt: case adInteger: case adBigInt: case adSingle: case adDouble: case adCurrency:
        return true;
    default:
        return false;
    }
}

// The largest, the smallest and the finest text a field's check accepts.
QStringList LegalExtremes(const CDbField& f)
{
    // below the field's limit (a count's or an amount's), and within a whole-number column's range
    const qint64 below = qint64(Values::LimitValue(Values::LimitOf(f.name))) - 1;
    if (f.type == adSmallInt)
        return {QStringLiteral("32767"), QStringLiteral("-32768"), QStringLiteral("1")};
    if (f.type == adInteger)
        return {QString::number(std::min<qint64>(below, 2147483647)), QString::number(-std::min<qint64>(below, 2147483648)),
                QStringLiteral("1")};
    // to the cent
    const QString largest = QString::number(below) + QStringLiteral(".99");
    return {largest, QLatin1Char('-') + largest, QStringLiteral("0.01")};
}

} // namespace

TEST_F(StoredNumbersTest, EveryNumericColumnKeepsItsLargestAndFinestLegalValue)
{
    int checked = 0;
    for (const SchemaUpgrade::TemplateTable& t : SchemaUpgrade::Template().tables) {
        SCOPED_TRACE(t.name.toStdString());
        const QVector<CDbField> cols = Db().Columns(t.name);
        Db().Execute(QStringLiteral("DELETE FROM ") + DbQuoteName(t.name));
        Db().Execute(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(DbQuoteName(t.name)));
        for (const CDbField& f : cols) {
            if (f.autoNumber || !IsNumber(f.type))
                continue;
            for (const QString& text : LegalExtremes(f)) {
                SCOPED_TRACE((f.name + QLatin1Char('=') + text).toStdString());
                const Values::CValueRefusal refusal = Values::CheckColumn(f, text);
                ASSERT_FALSE(refusal.Refused()) << refusal.message.toStdString();
                const QVariant value = Values::ColumnValue(f, text);
                Db().Execute(QStringLiteral("UPDATE %1 SET %2=?").arg(DbQuoteName(t.name), DbQuoteName(f.name)),
                             {value});
                CRecordset rs;
                rs.Open(Db(), QStringLiteral("SELECT %2 FROM %1").arg(DbQuoteName(t.name), DbQuoteName(f.name)));
                ASSERT_FALSE(rs.IsEOF());
                EXPECT_EQ(rs.GetValue(0).toDouble(), value.toDouble());
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 300);
}

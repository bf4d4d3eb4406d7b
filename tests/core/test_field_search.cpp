// The search of shown field texts: for every kind of field and value, and terms of every
// kind, the answer is the one the shown text itself gives.
#include "core/FieldSearch.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

// The tests fill a table having one column per kind of field, then compare two answers for each
// cell and search term. One comes from CShownTextTerm::In, the other from building the text with
// theApp.FieldValueText and looking for the term in it. The second is the reference, so no
// expected results are written down: a new value or term needs only to be added to the lists. Add
// writes the rows, and ExpectAsShown must run after them because it opens its own recordset.
class FieldSearchTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Db().Execute(QStringLiteral(
            "CREATE TABLE 搜索 (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 整 INTEGER, 浮 DOUBLE, 日 DATETIME, "
            "真 BOOLEAN, 文 VARCHAR(40), 钱 CURRENCY)"));
    }
    void Add(const QVariant& whole, const QVariant& real, const QVariant& date, const QVariant& yes,
             const QVariant& text, const QVariant& money = QVariant())
    {
        Db().Execute(QStringLiteral("INSERT INTO 搜索 (整, 浮, 日, 真, 文, 钱) VALUES (?, ?, ?, ?, ?, ?)"),
                     {whole, real, date, yes, text, money});
    }
    // Every cell of every row against every term: the shown text decides.
    void ExpectAsShown(const QStringList& terms)
    {
        CRecordset rs;
        rs.Open(Db(), QStringLiteral("SELECT * FROM 搜索 ORDER BY 编号"));
        for (const QString& t : terms) {
            // One term object serves all rows and columns, so its answers must not depend on the
            // cell asked before.
            const CShownTextTerm term(t);
            for (int row = 0; row < rs.GetRecordCount(); ++row)
                for (int i = 0; i < rs.GetFieldCount(); ++i) {
                    const QString shown = theApp.FieldValueText(rs.GetValueAt(row, i), rs.GetField(i).type);
                    // A mismatch ends only this helper; the message names the term, the shown text
                    // and the field.
                    ASSERT_EQ(term.In(rs, row, i), shown.contains(t))
                        << "term '" << t.toStdString() << "' shown '" << shown.toStdString() << "' field "
                        << rs.GetField(i).name.toStdString();
                }
        }
    }
};

} // namespace

TEST_F(FieldSearchTest, AnswersAsTheShownTextDoes)
{
    Add(12345, 12345.0, QStringLiteral("2024-03-05 00:00:00"), true, QStringLiteral("沙发12345  "), 12.5);
    // A small negative number rounds to "-0" with its sign kept, which the term "-0" looks for.
    Add(-7, -0.00001, QStringLiteral("2024-03-05 08:30:00"), false, QStringLiteral("  前 后"), 0.1);
    // The date is stored without leading zeros but shown as 2011-03-05, so "2011-03" must be found
    // although the stored text lacks it.
    Add(0, 2.675, QStringLiteral("2011-3-5"), QVariant(), QStringLiteral("床垫 "), 1e20);
    Add(QVariant(), 3.14159, QStringLiteral("不是日期"), true, QVariant());
    Add(100, 100.0, QVariant(), QVariant(), QStringLiteral("a_b%c"), QVariant());
    Add(123450, 1e16, QStringLiteral("2011-03-05 8:05:00"), false, QStringLiteral("12.50"));
    Add(99, 0.5, QStringLiteral("2024-12-31 23:59:59"), true, QStringLiteral("是否"));
    // Terms are chosen near the borders of the shown form: 3.14159 is shown as 3.1416, so the
    // shorter term hits that cell and the longer one does not. "%" and "_" stand for themselves,
    // and the empty term is contained in every text.
    ExpectAsShown({U("123"), U("12345"), U("2.68"), U("2.675"), U("-0"), U("0"), U("-"), U("."), U("00:00"),
                   U("2024-03-05"), U("2011-03"), U(" 8:05"), U("08:05"), U("沙发"), U("发1"), U("45  "), U("5 "),
                   U(" "), U("前 "), U("  前"), U("是"), U("否"), U("日期"), U("文字"), U("e"), U("1e"), U("100"),
                   U("3.1416"), U("3.14159"), U("12.5"), U("12.50"), U("a_b"), U("%"), U(""), U("1e+16"),
                   U("10000000000000000")});
}

TEST_F(FieldSearchTest, NumbersAsTheShownTextDoes)
{
    // many values of every size, their four decimals rounded as the shown text rounds them
    QRandomGenerator random(42);
    // The fixed seed gives the same 400 values on each run, so a failure can be repeated.
    for (int i = 0; i < 400; ++i) {
        // The upper bound is excluded: powers run from -6 to 13, so a value stays within 5e12
        // either way and fits the integer column.
        const double scale = std::pow(10.0, random.bounded(-6, 14));
        const double v = (random.generateDouble() - 0.5) * scale;
        Add(qlonglong(v), v, QVariant(), QVariant(), QVariant());
    }
    // These lie halfway between two values of four decimals, 0.00005 between 0 and 0.0001, and
    // most have no exact binary form, so a different way of rounding would show here. 0.99995 may
    // carry over into the whole part.
    for (double v : {0.00005, 0.00015, 1.00005, 2.00005, -0.00005, 123.45675, 0.99995, 9999.99995})
        Add(QVariant(), v, QVariant(), QVariant(), QVariant());
    ExpectAsShown({U("1"), U("5"), U("0.0001"), U("0.0002"), U("1.0001"), U("9"), U("-0"), U(".9"), U("45"),
                   U("123.4568"), U("10000"), U("-1"), U("0001"), U("67"), U("."), U("e")});
}

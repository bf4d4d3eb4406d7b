/*
 * Computes the figures of one bill line and fetches the party and employee lists that go with it,
 * without touching any window. StartRecord fixes the base price and cost that SwitchUnit later
 * converts from, so it has to run first; Recalc then works on the current values after each edit.
 * The calculations change the caller's CLineItemData in place, while the checks return a message
 * text, empty when there is nothing to say. The party queries choose table and column names by the
 * sales flag and pass the searched values as parameters.
 */
#include "purchasing/LineItemRules.h"

#include "core/Utf8.h"
#include "db/ValueText.h"

#include "core/Gbk.h"
#include "core/RecordFields.h"
#include "db/Recordset.h"
#include "common/LikePattern.h"

#include <cmath>

namespace LineItem {

namespace {

QString PartyTable(bool sales)
{
    return sales ? T("客户") : T("供应商");
}
QString PartyNameField(bool sales)
{
    return sales ? T("客户名") : T("供应商");
}
QString PartyCategoryField(bool sales)
{
    return sales ? T("客户类别") : T("供应商类别");
}

// The discount is stated in tenths: 8.5 gives 0.85. Zero means no discount and gives 1, not a free
// line.
double Factor(const CLineItemData& d)
{
    return d.m_dDiscount != 0 ? d.m_dDiscount * 0.1 : 1.0;
}

// The discount lowers the price but not the cost: 10 pieces at 20 with discount 9 and cost 15 give
// 10 × (18 - 15) = 30.
void Profit(CLineItemData& d)
{
    d.m_dProfit = d.m_dQuantity * (d.m_dPrice * Factor(d) - d.m_dCost);
}

QStringList NamesOf(CDbConnection& conn, const QString& sql, const QVariantList& params, bool sales)
{
    QStringList names;
    CRecordset rs;
    rs.Open(conn, sql, params, adOpenStatic);
    for (; !rs.IsEOF(); rs.MoveNext())
        names << RecordFields::Text(rs, PartyNameField(sales));
    return names;
}

// A text that does not read as a number counts as 0.
double NumberText(const CRecordset& rs, const QString& field)
{
    return ValueText::ReadStored(RecordFields::Text(rs, field)).value_or(0.0);
}

} // namespace

// Needs price and cost filled in beforehand. Running it again after a unit switch would take the
// converted price as the new base.
void StartRecord(CLineItemData& d)
{
    d.m_dBasePrice = d.m_dPrice;
    d.m_dBaseCost = d.m_dCost;
    d.m_dQuantity = 1;
    d.m_dAmount = d.m_dPrice;
    d.m_dProfit = d.m_dPrice - d.m_dCost;
}

bool TextTriggersRecalc(Edited field, const QString& text)
{
    // "12.0" is held back so that 12.05 can still be typed; "12.00" does not end in ".0" and
    // passes.
    if (text.isEmpty() || text.endsWith(QLatin1Char('.')) || text.endsWith(QStringLiteral(".0")))
        return false;
    if ((field == Edited::Price || field == Edited::Amount || field == Edited::Discount) &&
        text.endsWith(QLatin1Char('-')))
        return false;
    return true;
}

// Keep mode 0 holds the quantity when the amount is edited, 1 holds the price, and 2 holds the
// amount when quantity or price is edited.
void Recalc(CLineItemData& d, Edited field)
{
    const double f = Factor(d);
    const bool discount = d.m_dDiscount != 0;
    switch (field) {
    case Edited::Quantity:
        if (d.m_nKeepMode == 2) {
            // Returning here also skips Profit below, so the whole record stays as it was apart
            // from the typed field.
            if (d.m_dQuantity == 0)
                return;
            d.m_dPrice = d.m_dAmount / d.m_dQuantity;
        } else {
            d.m_dAmount = d.m_dQuantity * d.m_dPrice * f;
        }
        break;
    case Edited::Price:
        if (d.m_nKeepMode == 2) {
            if (d.m_dPrice == 0)
                return;
            d.m_dQuantity = d.m_dAmount / d.m_dPrice;
        } else {
            d.m_dAmount = d.m_dPrice * d.m_dQuantity * f;
        }
        break;
    case Edited::Amount:
        if (d.m_nKeepMode == 0) {
            if (d.m_dQuantity * f == 0)
                return;
            // Undoes the discount to find the list price: amount 180 for 10 pieces at discount 9
            // gives 180 / (10 × 0.9) = 20.
            d.m_dPrice = d.m_dAmount / (d.m_dQuantity * f);
        } else {
            if (d.m_dPrice == 0)
                return;
            const double q = d.m_dAmount / d.m_dPrice;
            if (d.m_nKeepMode == 2 && discount) {
                if (q * f == 0)
                    return;
                d.m_dPrice = d.m_dAmount / (q * f);
            }
            d.m_dQuantity = q;
        }
        break;
    case Edited::Discount:
        d.m_dAmount = d.m_dPrice * d.m_dQuantity * f;
        break;
    case Edited::Cost:
        d.m_dAmount = d.m_dQuantity * d.m_dPrice;
        d.m_dProfit = d.m_dQuantity * (d.m_dPrice - d.m_dCost);
        return;
    }
    Profit(d);
}

// Converts from the base values, not the current ones, so switching back and forth adds up no
// error. With rates 10 and 100 and a base price of 2, the second unit costs 2 × 100 / 10 = 20 and
// the third 200. A unit outside the three keeps price and cost.
void SwitchUnit(CLineItemData& d, const QString& unit)
{
    d.m_strUnit = unit;
    if (!unit.isEmpty()) {
        // a zero or missing factor converts nothing
        double r = 1;
        if (unit == d.m_strUnit1) {
            r = 1;
        } else if (unit == d.m_strUnit2) {
            if (d.m_dUnitRate2 != 0 && d.m_dUnitRate3 != 0)
                r = d.m_dUnitRate3 / d.m_dUnitRate2;
        } else if (unit == d.m_strUnit3) {
            if (d.m_dUnitRate3 != 0)
                r = d.m_dUnitRate3;
        }
        if (unit == d.m_strUnit1 || unit == d.m_strUnit2 || unit == d.m_strUnit3) {
            d.m_dPrice = d.m_dBasePrice * r;
            d.m_dCost = d.m_dBaseCost * r;
        }
    }
    d.m_dAmount = d.m_dQuantity * d.m_dPrice;
    d.m_dProfit = d.m_dQuantity * (d.m_dPrice - d.m_dCost);
}

QString BadPiecesText(const QString& part)
{
    return part + T("有非法数字！\r\n\r\n“件数明细”中只能输入类似“1+2+3+”这样的内容！");
}

QString CheckLengths(const CLineItemData& d)
{
    const QString productNo = d.m_bSalesMode ? d.m_strProductNoChoice : d.m_strProductNo;
    // Limits count GBK bytes, where a Chinese character takes two, so a unit of three such
    // characters just fits. The order of the entries decides which message comes first.
    const struct {
        const QString* text;
        int limit;
        const char* message;
    } checks[] = {
        {&d.m_strCategory, 50, "类别长度不能大于50！"},     {&d.m_strName, 50, "名称长度不能大于50！"},
        {&d.m_strUnit, 6, "单位长度不能大于6！"},           {&d.m_strStore, 20, "存放地长度不能大于20！"},
        {&d.m_strSettle, 4, "结帐情况长度不能大于4！"},     {&d.m_strParty, 20, "供应商长度不能大于20！"},
        {&productNo, 250, "产品编号长度不能大于250！"},     {&d.m_strEmployee, 10, "员工姓名长度不能大于10！"},
        {&d.m_strRemark, 50, "备注长度不能大于50！"},
    };
    for (const auto& c : checks) {
        if (Gbk::ByteLength(*c.text) > c.limit)
            return T(c.message);
    }
    return {};
}

QString PassThroughQuestion(const CLineItemData& d)
{
    if (!d.m_bSalesMode || d.m_strStore != T("现进现出") || d.m_dCost == 0)
        return {};
    QString t = QString::asprintf("%8.4f", d.m_dQuantity * d.m_dCost).trimmed();
    // The four decimals guarantee a point, so stripping zeros stops there: "100.0000" becomes
    // "100." and then "100", and "37.5000" becomes "37.5".
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return T("确实付出") + t + T("元现金进货吗?\r\n\r\n如果不是的话，请重新选择存放地！");
}

QStringList PartiesOfCategory(CDbConnection& conn, bool sales, const QString& path)
{
    const QString base = T("SELECT * FROM ") + PartyTable(sales);
    if (path.isEmpty())
        return NamesOf(conn, base, {}, sales);
    // The path is escaped and the wildcard added only at its end, so a % or _ in a category name
    // matches itself.
    return NamesOf(conn, base + T(" where ") + PartyCategoryField(sales) + T(" LIKE ? ESCAPE '\\'"),
                   {EscapeLike(path) + QLatin1Char('%')}, sales);
}

QStringList PartiesOfPinyin(CDbConnection& conn, bool sales, const QString& prefix)
{
    const QString base = T("SELECT * FROM ") + PartyTable(sales);
    if (prefix.isEmpty())
        return NamesOf(conn, base, {}, sales);
    return NamesOf(conn, base + T(" where 拼音码 LIKE ? ESCAPE '\\'"),
                   {EscapeLike(prefix) + QLatin1Char('%')}, sales);
}

// Either pointer may be null when that value is not wanted. On false neither target is written, so
// the caller's earlier values remain.
bool LoadPartyTerms(CDbConnection& conn, bool sales, const QString& name, double* points, double* discount)
{
    if (name.isEmpty())
        return false;
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM ") + PartyTable(sales) + T(" WHERE ") + PartyNameField(sales) + T("=?"), {name},
            adOpenStatic);
    if (rs.IsEOF())
        return false;
    if (points)
        *points = NumberText(rs, T("积分"));
    if (discount)
        *discount = NumberText(rs, T("打折"));
    return true;
}

QStringList EmployeeNames(CDbConnection& conn)
{
    QStringList names;
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM 员工 ORDER by 顺序"), {}, adOpenStatic);
    for (; !rs.IsEOF(); rs.MoveNext())
        names << RecordFields::Text(rs, T("姓名"));
    return names;
}

// Takes the amount and discount as they stand at the call, so it belongs after the last
// recalculation.
PartyCredit MakeCredit(const CLineItemData& d)
{
    PartyCredit c;
    c.sales = d.m_bSalesMode != 0;
    c.party = d.m_strParty;
    c.amount = d.m_dAmount;
    c.discount = d.m_dDiscount;
    return c;
}

} // namespace LineItem

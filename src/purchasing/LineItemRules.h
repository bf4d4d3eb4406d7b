#pragma once
// The line record of the line-item card (CLineItemDlg) and its rules without a window:
// the amount recalculation, the unit switch, 件数明细, the length checks of 确定, the
// party lists by category and pinyin and the party's points and discount.
//
// The card is opened by the purchase and the sales screens. The opener fills the record,
// runs the card and after IDOK reads it back. The points (积分) and discount (打折) that a
// confirmed line gives its party travel with the line as m_credit; the opener's save
// writes them (ApplyPartyCredit) inside its own transaction, so that a line deleted or a
// bill abandoned credits nothing.

#include "save/PartyCredit.h"

#include <QString>
#include <QStringList>

class CDbConnection;

class CLineItemData {
public:
    int m_bSalesMode = 0;         // 1 sales line (parties from 客户), 0 purchase line (供应商)
    QString m_strProductCode;     // 产品编码
    QString m_strCategory;        // 产品类别
    QString m_strName;            // 产品名称
    QString m_strSpec;            // 规格
    QString m_strMaker;           // 生产厂家
    QString m_strUnit1, m_strUnit2, m_strUnit3; // base, middle, largest unit
    double m_dUnitRate2 = 0;      // 系数1
    double m_dUnitRate3 = 0;      // 系数2
    QString m_strUnit;            // unit of the line
    double m_dQuantity = 0;       // 数量
    double m_dPrice = 0;          // 单价
    double m_dAmount = 0;         // 金额
    double m_dCost = 0;           // 进价/成本价
    double m_dProfit = 0;         // 利润
    double m_dDiscount = 0;       // 打折 in tenths (8 = 80 %), 0 = none
    double m_dPoints = 0;         // 积分 of the party
    QString m_strParty;           // 供应商 or 客户名
    QString m_strStore;           // 存放地
    QString m_strDefaultStore;    // warehouse name preselected in 存放地
    QString m_strSettle;          // 结帐情况
    int m_nSettleSel = 0;         // 0 现金, 1 赊帐
    QString m_strProductNo;       // 产品编号 (purchase); the list offered (sales)
    QString m_strProductNoChoice; // the chosen 产品编号 (sales)
    QString m_strEmployee;        // 员工
    QString m_strRemark;          // 备注
    QString m_strPieces;          // 件数明细 such as 1+2+3+
    int m_nPieces = 0;            // parts in 件数明细
    int m_nKeepMode = 0;          // 0 数量, 1 单价, 2 金额 stays when another is typed
    QString m_strPinyinFind;      // pinyin initials filtering the parties
    double m_dBasePrice = 0, m_dBaseCost = 0; // 单价 and 进价 in the base unit, as passed
    PartyCredit m_credit;         // set by 确定; written by the opener's save
};

namespace LineItem {

// Which edit the operator typed in.
enum class Edited { Quantity, Price, Amount, Discount, Cost };

// The values when the card opens: base price and cost kept for the unit switch,
// 数量 1, 金额 = 单价, 利润 = 单价 - 进价.
void StartRecord(CLineItemData& d);
// Whether a typed text recalculates: not empty, not ending in "." or ".0" (a decimal
// being typed), and for 单价, 金额 and 打折 not ending in "-".
bool TextTriggersRecalc(Edited field, const QString& text);
// The recalculation after a change of one field, by the keep mode. A zero divisor keeps
// the previous values.
void Recalc(CLineItemData& d, Edited field);
// Choosing a unit: 单价 and 进价 from the base values and the factors; then 金额 and 利润.
void SwitchUnit(CLineItemData& d, const QString& unit);

// The card's message for a bad part of 件数明细 (parsed by StockModel::ParsePieces).
QString BadPiecesText(const QString& part);

// The checks of 确定 in their order; the first text exceeded, or empty.
QString CheckLengths(const CLineItemData& d);

// The question of 确定 in the sales variant for a pass-through line with a cost, or empty
// when there is none to ask.
QString PassThroughQuestion(const CLineItemData& d);

// The party names (NULL as an empty entry) of the whole table (empty path / prefix), of a
// category path (party category beginning with it) or of a pinyin prefix.
QStringList PartiesOfCategory(CDbConnection& conn, bool sales, const QString& path);
QStringList PartiesOfPinyin(CDbConnection& conn, bool sales, const QString& prefix);
// 积分 and 打折 of the first party row of that name; false when there is none.
bool LoadPartyTerms(CDbConnection& conn, bool sales, const QString& name, double* points, double* discount);
// Employee names in 顺序 order.
QStringList EmployeeNames(CDbConnection& conn);

// What 确定 gives the party: 金额 added to 积分, 打折 written (empty without a party).
PartyCredit MakeCredit(const CLineItemData& d);
// The credit is written by LineItem::ApplyPartyCredit (save/PartyCredit.h).

} // namespace LineItem

#pragma once
// The rules of the line-item card (CLineItemDlg) without a window: the amount
// recalculation, the unit switch, 件数明细, the length checks of 确定, the party lists by
// category and pinyin and the party's points and discount.
//
// The card is opened by the purchase and the sales screens on its record (save/
// LineItemRecord.h). The opener fills the record, runs the card and after IDOK reads it
// back. The points (积分) and discount (打折) that a confirmed line gives its party travel
// with the line as m_credit; the opener's save writes them (ApplyPartyCredit) inside its
// own transaction, so that a line deleted or a bill abandoned credits nothing.

#include "save/LineItemRecord.h"

#include <QString>
#include <QStringList>

class CDbConnection;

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

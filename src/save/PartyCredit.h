#pragma once
// What one confirmed bill line gives its party: the amount added to 积分 and the 打折
// written. The line card makes it; the sales and purchase saves write it inside their unit
// of work, so that a line deleted or a bill abandoned credits nothing.

#include <QList>
#include <QString>

class CDbConnection;

struct PartyCredit {
    bool sales = false;  // 客户 (sales) or 供应商 (purchase)
    QString party;       // empty: nothing to write
    double amount = 0;   // added to 积分
    double discount = 0; // written into 打折
    bool IsEmpty() const { return party.isEmpty(); }
};

namespace LineItem {

// Writes a credit: the first party row of the name gets 积分 += amount and 打折, or a bare
// party row is added (name, 积分 = amount, 打折). Runs inside the caller's transaction.
void ApplyPartyCredit(CDbConnection& conn, const PartyCredit& credit);
// The credits of a bill's lines as ApplyPartyCredit would write them one after another, each
// party's row read and written once (its credits added in their order, the last 打折 kept).
void ApplyPartyCredits(CDbConnection& conn, const QList<PartyCredit>& credits);

} // namespace LineItem

#pragma once
// Whether an operator may open a kind of sales entry, and from which warehouses it may take
// goods: the kind's right (销售 for sales bills, 生产 for orders), at least one warehouse in
// the production edition, and there a production or parts order only into a finished-goods
// (成品) or, for parts, a half-finished (半成品) warehouse. Window-free: the screen shows the
// refusal.

#include "save/SaveOutcome.h"

#include <QString>
#include <QStringList>

#include <array>

namespace SalesOpening {

// mode: 销售单, 生产单, 装修单 or 配件单; rights: the operator's; warehouseNames: the login's
// warehouse table in slot order. *allowed receives the slots the entry may use. Refused with
// the message to show, else Saved.
CSaveOutcome CheckRights(const QString& mode, int rights, bool tradingEdition, const QStringList& warehouseNames,
                         std::array<bool, 8>* allowed);

} // namespace SalesOpening

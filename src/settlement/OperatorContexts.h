#pragma once
// The settlement and line-command contexts of the logged-in operator, filled from the
// application object's state (his save context, the bank last chosen, the edition and the
// warehouse table) for the screens that settle and return.

#include "settlement/Settlement.h"
#include "settlement/SlipReturn.h"

#include <QString>

Settlement::Context OperatorSettleContext(const QString& mode, bool bank);
SlipReturn::Context OperatorReturnContext(const QString& mode, bool bank);

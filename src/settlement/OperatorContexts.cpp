/*
 * Builds a new context on each call from the caller's mode and bank flag and from what theApp
 * holds at that moment; the edition flag is set for settlements only.
 */
#include "settlement/OperatorContexts.h"

#include "core/VendaronApp.h"

Settlement::Context OperatorSettleContext(const QString& mode, bool bank)
{
    Settlement::Context ctx;
    ctx.mode = mode;
    ctx.bank = bank;
    ctx.save = theApp.SaveContext();
    ctx.bankName = theApp.m_strLastBankName;
    ctx.bankColumn = theApp.m_strLastBankColumn;
    ctx.tradingEdition = theApp.m_bTradingEdition != 0;
    return ctx;
}

SlipReturn::Context OperatorReturnContext(const QString& mode, bool bank)
{
    SlipReturn::Context ctx;
    ctx.mode = mode;
    ctx.bank = bank;
    ctx.save = theApp.SaveContext();
    ctx.bankName = theApp.m_strLastBankName;
    ctx.bankColumn = theApp.m_strLastBankColumn;
    return ctx;
}

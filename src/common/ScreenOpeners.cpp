/*
 * Passes calls from one screen to another through std::function entries held in a single shared
 * Entries object. Openers whose entry returns nothing go through Run, which reports whether there
 * was an entry to call. The card editors and the bank choice call their entry directly, because
 * its own answer is the result. An entry must be set in Registered() before a call can open
 * anything.
 */
#include "common/ScreenOpeners.h"

namespace ScreenOpeners {

// The object is built on the first call, so it exists even if another file's static initialisation
// registers entries. The reference is writable: an assignment through it takes effect from the
// next call on.
Entries& Registered()
{
    static Entries entries;
    return entries;
}

namespace {

// Runs an entry that answers nothing: true when it ran.
template <class F, class... A>
bool Run(const F& entry, A&&... args)
{
    // Calling an empty std::function throws std::bad_function_call, so an unset entry is answered
    // here.
    if (!entry)
        return false;
    // Forwarding keeps references intact: the code of OpenOrderEntry reaches its entry as the
    // caller's own string and can be changed there.
    entry(std::forward<A>(args)...);
    return true;
}

} // namespace

bool EditProductCard(QWidget* parent, CProductDetailData& data)
{
    const auto& e = Registered().editProductCard;
    // False stands for both a missing entry and a cancelled card.
    return e && e(parent, data);
}

bool EditNewParty(QWidget* parent, const QString& mode, const QString& category, BaseData::NewParty& party)
{
    const auto& e = Registered().editNewParty;
    return e && e(parent, mode, category, party);
}

bool OpenBaseTable(QWidget* parent, const QString& table)
{
    return Run(Registered().openBaseTable, parent, table);
}

bool OpenSlipQuery(QWidget* parent, const QString& mode, const QString& headTable, const QString& filter)
{
    return Run(Registered().openSlipQuery, parent, mode, headTable, filter);
}

bool ShowProcessDiagram(QWidget* parent)
{
    return Run(Registered().showProcessDiagram, parent);
}

bool ShowHomeView(QWidget* parent)
{
    return Run(Registered().showHomeView, parent);
}

bool OpenWarehouseStock(QWidget* parent, const QString& name, const QString& code)
{
    return Run(Registered().openWarehouseStock, parent, name, code);
}

bool OpenStockQuery(QWidget* parent, const StockQueryRequest& request)
{
    return Run(Registered().openStockQuery, parent, request);
}

int ChooseBank(QWidget* parent)
{
    const auto& e = Registered().chooseBank;
    const int bank = e ? e(parent) : -1;
    // An answer outside 0..4 counts as cancelled, so a caller may use any result but -1 as an
    // index: 4 passes, 5 becomes -1.
    return bank >= 0 && bank < 5 ? bank : -1;
}

bool OpenSimpleTable(QWidget* parent, const QString& table)
{
    return Run(Registered().openSimpleTable, parent, table);
}

bool EditLineItem(QWidget* parent, CLineItemData& line)
{
    const auto& e = Registered().editLineItem;
    return e && e(parent, line);
}

bool OpenTradeHistory(QWidget* parent, int productCode)
{
    return Run(Registered().openTradeHistory, parent, productCode);
}

bool OpenProductSplit(QWidget* parent, const QString& code, const QString& name)
{
    return Run(Registered().openProductSplit, parent, code, name);
}

bool OpenOrderEntry(QWidget* parent, const QString& mode, QString& code)
{
    // True says that the screen was run, not that the user added goods; what happened shows only
    // in code.
    return Run(Registered().openOrderEntry, parent, mode, code);
}

bool EditProductionLine(QWidget* parent, PROD_LINE_TEXTS& texts)
{
    const auto& e = Registered().editProductionLine;
    return e && e(parent, texts);
}

bool PrintProductionSheet(QWidget* parent, const PRODUCTION_SHEET_REQUEST& request)
{
    return Run(Registered().printProductionSheet, parent, request);
}

bool OpenCostScreen(QWidget* parent)
{
    return Run(Registered().openCostScreen, parent);
}

} // namespace ScreenOpeners

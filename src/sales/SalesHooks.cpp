/*
 * Each function owns one opener slot in a local static, made on first call; the returned reference
 * lets callers install or run it.
 */
#include "sales/SalesHooks.h"

namespace SalesHooks {

std::function<bool(QWidget*, PROD_LINE_TEXTS&)>& LineCardOpener()
{
    static std::function<bool(QWidget*, PROD_LINE_TEXTS&)> opener;
    return opener;
}

std::function<void(QWidget*, const PRODUCTION_SHEET_REQUEST&)>& ProductionSheetPrinter()
{
    static std::function<void(QWidget*, const PRODUCTION_SHEET_REQUEST&)> printer;
    return printer;
}

} // namespace SalesHooks

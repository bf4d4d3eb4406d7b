#pragma once
// Screens of the production folder that the entry screen opens. Production builds on
// sales, so the application installs these openers when it starts; without one the
// command does nothing.

#include "common/ProductionLines.h"

#include <functional>

class QWidget;

namespace SalesHooks {

// 详细: runs the order-line card on the texts; true after OK (texts changed).
std::function<bool(QWidget* parent, PROD_LINE_TEXTS& texts)>& LineCardOpener();
// 打印 of a production order: preview, printer choice and the sheet.
std::function<void(QWidget* parent, const PRODUCTION_SHEET_REQUEST& request)>& ProductionSheetPrinter();

} // namespace SalesHooks

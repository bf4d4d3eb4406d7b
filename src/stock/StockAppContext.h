#pragma once
// The stock rules' context of the logged-in operator, filled from the application object
// (the screens pass it to the rules).

#include "stock/StockContext.h"

CStockContext AppStockContext();

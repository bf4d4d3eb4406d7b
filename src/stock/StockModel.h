#pragma once
// The stock model's rules live in the save layer now; this name stays for the includes that
// still use it. New code includes "save/StockModel.h".
#include "save/StockModel.h"

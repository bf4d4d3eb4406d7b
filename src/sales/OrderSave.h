#pragma once
// Storing a production, decoration or parts order: the checks and questions first, then
// the header, the advance posting, a new customer, the lines, the products' customer marks
// and the door sizes in one transaction.

#include "sales/SalesSave.h"

namespace OrderSave {

// 1 when the order was stored, 0 when refused or failed (nothing written then).
int SaveOrder(SalesSaveDoc& doc);

} // namespace OrderSave

#pragma once
// Storing a production, decoration or parts order: the checks, then the questions, then
// the header, the advance posting, a new customer, the lines, the products' customer marks
// and the door sizes in one transaction.

#include "sales/SalesSave.h"

namespace OrderSave {

// Saved when the order was stored; Refused, Stopped or Failed with nothing written.
CSaveOutcome SaveOrder(const CSaveContext& ctx, SalesSaveDoc& doc, CSaveQuestions& ask);

} // namespace OrderSave

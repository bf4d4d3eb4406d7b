#pragma once
// The discount calculator's arithmetic: a discount is read by its size: below 1 a factor
// (0.85), from 1 to below 10 in tenths (8.5), from 10 on in hundredths (85); 100 is no discount.

#include <QString>

namespace DiscountCalc {

// The discounted price; false (nothing computed) when the price is 0 or below.
bool Discounted(double price, double discount, double* discounted);
// The list price of a discounted price; false when the discount is 0 (no price follows).
bool ListPrice(double discounted, double discount, double* price);
// The note put before a line's 备注: "%8.2f折 " without ".00" and without leading blanks.
QString RemarkPrefix(double discount);

} // namespace DiscountCalc

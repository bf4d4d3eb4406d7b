/*
 * Converts between list price and discounted price in both directions, choosing the discount's
 * scale by its size, and formats the discount as the start of a remark.
 */
#include "sales/DiscountCalc.h"

#include "db/DbValues.h"

namespace {

// The factor of a discount in its scale.
double Factor(double discount)
{
    if (discount < 1)
        return discount;
    if (discount < 10)
        return discount * 0.1;
    return discount * 0.01;
}

} // namespace

namespace DiscountCalc {

bool Discounted(double price, double discount, double* discounted)
{
    if (price <= 0)
        return false;
    *discounted = price * Factor(discount);
    return true;
}

bool ListPrice(double discounted, double discount, double* price)
{
    // Zero is refused because each branch below divides by the discount; 170 at 85 gives 170 / 85
    // * 100 = 200.
    if (discount == 0)
        return false;
    if (discount < 1)
        *price = discounted / discount;
    else if (discount < 10)
        *price = discounted / discount * 10;
    else
        *price = discounted / discount * 100;
    return true;
}

QString RemarkPrefix(double discount)
{
    return DbValues::PlainCentsText(discount) + QStringLiteral("折 ");
}

} // namespace DiscountCalc

#pragma once
// The printed forms of the purchase bills: title, text lines and printed columns of a goods
// receipt (with the Ostrel firm's own form), an outsourced purchase and a purchase order.

#include "purchasing/PurchaseBill.h"

#include <QMap>
#include <QString>

struct PurchasePrintForm {
    QString title;
    QString text1, text3;
    QString productTitle;    // a new title for the product column, or empty
    QMap<int, int> widths;   // field position → print width (1 automatic)
};

namespace PurchasePrint {

// The form of a bill. handler is 经手人, user the logged-in operator.
PurchasePrintForm MakeForm(const CPurchaseBill& bill, const QString& firm, const QString& handler,
                           const QString& user);

} // namespace PurchasePrint

#pragma once
// Building and changing the lines of a purchase bill as the screen does: a product taken
// straight from the catalogue, a line confirmed in the line-item card, a new product, and
// the switches that rewrite every line (payment, date, document number).

#include "purchasing/PurchaseBill.h"
#include "purchasing/PurchaseCatalog.h"

#include <QStringList>

namespace PurchaseLines {

// A product taken straight from the catalogue: a new last line in the mode's direct form
// (quantity 1 at the catalogue price); the total grows by the price. unitChoices receives
// the units this line adds to the unit column's list (middle, base, largest unit).
void AddDirectLine(CPurchaseBill& bill, const CatalogProduct& p, QStringList* unitChoices);
// A goods-receipt line confirmed in the line-item card.
void AddEditorLine(CPurchaseBill& bill, const CatalogProduct& p, const CLineItemData& d);
// The line of a product just added to the catalogue (no price).
void AddNewProductLine(CPurchaseBill& bill, const CatalogProduct& p);
// The line-item card filled for a product (purchase variant).
void FillLineItem(CLineItemData& d, const CPurchaseBill& bill, const CatalogProduct& p, const QString& pendingSupplier);

// 结帐情况 of every line.
void SetSettlement(CPurchaseBill& bill, const QString& settle);
// The bill date into every line.
void SetDate(CPurchaseBill& bill, const QString& date);
// 单据编号 edited: the refusal text for a number too long, or empty after writing it into
// every line's 产品编号 (receipts only).
QString DocNoChanged(CPurchaseBill& bill);
// 订单号 ticked: the number cut to 6 bytes and padded with "0" to 3.
QString OrderNumber(const QString& docNo);
// Removes a line and its amount from the total.
void DeleteLine(CPurchaseBill& bill, int index);

} // namespace PurchaseLines

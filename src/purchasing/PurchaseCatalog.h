#pragma once
// The catalogue pane of the purchase screen without its window: the product list of the
// operator's warehouses in the purchase screen's column order, its queries (opening,
// category, quick find) and the pending line that a catalogue row gives.

#include "common/CatalogList.h"

#include <QString>

// The product of a catalogue row, as a new bill line takes it.
struct CatalogProduct {
    QString code, category, name, pinyin, spec, unit1, unit2, unit3, maker, supplier, remark, color;
    QString warehouseCode, warehouseQty, priceText;
    double rate1 = 0, rate2 = 0, price = 0;
    QString store; // name of the product's warehouse
};

class CPurchaseCatalog : public CCatalogList {
public:
    // Rights, base query, fields and the purchase screen's columns and widths.
    void SetUp(int rights, bool tradingEdition);
    // The opening list: the current warehouse's products within the operator's rights, or
    // all of them, in 序号 order.
    SqlText OpeningList(const QString& currentWarehouseCode) const;
    // Fills the grid from a query (no row chosen).
    void List(const SqlText& query);
    // The product of a grid row.
    CatalogProduct Product(int row) const;
};

// The product name as a line shows it: name + "(" + spec + ")", without brackets when the
// spec is empty.
QString ProductLineText(const QString& name, const QString& spec);

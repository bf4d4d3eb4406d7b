#pragma once
// Screens of the production folder that the entry screen opens. Production builds on
// sales, so the application installs these openers when it starts; without one the
// command does nothing.

#include <QString>

#include <array>
#include <functional>

class CGridCtrl;
class QWidget;

// The seventeen texts of the order-line card, in and out.
struct PROD_LINE_TEXTS {
    QString spec, color, fabric, techReq, deliveryDate;
    QString work[5];
    QString inspection, productName, quantity, status, remark, customer, size;
};

// One order line's manufacturing sheet: the grid, the line, the column of each field
// number of the line table, the customer text, the number suffix and the title.
struct PRODUCTION_SHEET_REQUEST {
    CGridCtrl* grid = nullptr;
    int row = 1;
    std::array<int, 39> columnMap{};
    QString customer;
    QString noSuffix;
    QString title;
};

namespace SalesHooks {

// 详细: runs the order-line card on the texts; true after OK (texts changed).
std::function<bool(QWidget* parent, PROD_LINE_TEXTS& texts)>& LineCardOpener();
// 打印 of a production order: preview, printer choice and the sheet.
std::function<void(QWidget* parent, const PRODUCTION_SHEET_REQUEST& request)>& ProductionSheetPrinter();

} // namespace SalesHooks

#pragma once
// The texts of a production order line that the sales entry, the production screens and
// the workshop share: the order-line card's seventeen texts and the request of one line's
// manufacturing sheet.

#include <QString>

#include <array>

class CGridCtrl;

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

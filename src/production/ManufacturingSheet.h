#pragma once
// The manufacturing sheet 生产制造单 of the production order query (one line, or all lines
// of the order with 多行打印) and of a production plan row, and the sheet preview's page.
// Coordinates are printer units at 180 dots per inch; the order query's sheet scales its
// first process row by the printer scale.

#include "common/FormSurface.h"
#include "common/GridPrintSource.h"

#include <QDate>
#include <QString>

#include <array>
#include <vector>

class CGridCtrl;

// The texts of one order line by field number of the line table (1 … 39).
using LINE_FIELDS = std::array<QString, 40>;
// The texts of one production plan row by plan column (1 … 25).
using PLAN_ROW = std::array<QString, 26>;

struct ORDER_SHEET {
    QString title;
    QDate today;
    std::vector<LINE_FIELDS> rows; // by line grid row; rows[0] is the title row
    int row = 1;                   // the focused line
    bool multi = false;            // 多行打印 with more than one line
    QString headerNo;              // the order's header field 10
    std::array<QString, 8> processNames;
};

struct PLAN_SHEET {
    QString title;
    QDate today;
    PLAN_ROW row;
    std::array<QString, 8> processNames;
};

// The order lines of a grid by field number through a column map (entry k = column of field
// k; 0 or out of the grid reads empty). only >= 1: that row's fields alone, the other rows
// left empty.
std::vector<LINE_FIELDS> LineFieldsOfGrid(const IGridPrintSource& grid, const std::array<int, 39>& columnMap,
                                          int only = -1);

void DrawOrderSheet(CFormSurface& s, const ORDER_SHEET& sheet);
void DrawPlanSheet(CFormSurface& s, const PLAN_SHEET& sheet);

// The preview's page in its own pixels: the texts of fields 2, 5, 7, 9, 10, 12, 13, 14 and
// 29 of the shown line, the customer and number suffix, the next line's size and quantity
// when twoLines is set, and the process names.
struct PREVIEW_PAGE {
    LINE_FIELDS line;
    QString nextSize, nextQuantity;
    bool twoLines = false;
    QString customer, noSuffix;
    QDate today;
    std::array<QString, 8> processNames;
};
void DrawPreviewPage(CFormSurface& s, const PREVIEW_PAGE& page);

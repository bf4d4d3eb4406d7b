#pragma once
// The prints of the production order query: the manufacturing sheet of the focused line or
// of all lines (after its preview), the parts sheet, the certificate and the cutting list.
// Each returns false when nothing was printed.

#include "production/ManufacturingSheet.h"

#include <QStringList>

#include <functional>

class QWidget;

struct ORDER_PRINT {
    CGridCtrl* lineGrid = nullptr;
    std::array<int, 39> columnMap{}; // line grid column of each line field
    int lineRow = 1;
    bool multi = false;
    QString headerNo; // the focused order's header field 10
    // The text of a line the grid shows from its list (row from 0, col from 1), read in the
    // print's job: it reads nothing the window changes meanwhile. None: the lines' texts are
    // taken at the press.
    std::function<QString(int row, int col)> lineText;
};

// 生产制造单 (modes 生产单): the title from Info.txt, the preview, the printer, the sheet at
// the current font globals.
bool PrintOrderSheet(QWidget* parent, const ORDER_PRINT& in);
// 配件制造单 (mode 配件单): the print parameters, the printer, the sheet of the focused line.
bool PrintPartsSheet(QWidget* parent, const ORDER_PRINT& in);
// 合格证 (modes 生产单, 装修单): the print parameters (margins 0 when cancelled), the printer.
bool PrintCertificate(QWidget* parent, const ORDER_PRINT& in);
// 下料单 (mode 装修单): the door-size grid and the first existing picture of its rows.
bool PrintCuttingList(QWidget* parent, CGridCtrl* sizeGrid, const QStringList& pictures);

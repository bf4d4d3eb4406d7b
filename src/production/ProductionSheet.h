#pragma once
// The manufacturing sheet 生产制造单 of one order line: two copies of the form on one page,
// drawn on any paint device (printer, PDF, preview) in its own device units. At 600 dots per
// inch and above one form unit is dpi / 180 device units, below it one unit is one device
// unit; every scaled distance is added to the border before it and the sum truncated.

#include "common/ProductionLines.h"

#include <QDate>
#include <QImage>
#include <QString>

#include <array>

class CFormSurface;
class QPainter;
class QWidget;

struct PRODUCTION_SHEET {
    QString title;     // company part and 生产制造单
    QString customer;  // after "客户:"
    QString date;      // the print date "%Y年%m月%d日 "
    QString number;    // "№:" year "-" 生产单编码 ["-" suffix]
    QString productName, spec, quantity, deliveryDate;
    QString color, fabric, techReq, remark;
    std::array<QString, 6> process; // the labels of the right-hand part
    bool ostrel = false;            // the firm's form: no colour row, fixed labels
};

// The sheet of an order line (field numbers of 生产明细 through the request's column map).
PRODUCTION_SHEET ProductionSheetOf(const PRODUCTION_SHEET_REQUEST& request, const QDate& today);

// The column borders x1 … x6 at a resolution.
std::array<int, 6> ProductionSheetBorders(int dpiX);

// Draws both copies on a form surface (its resolution and fonts); the logo is drawn left of
// the title when not null.
void DrawProductionSheet(CFormSurface& surface, const PRODUCTION_SHEET& sheet, const QImage& logo);
// The same on a painter at a resolution. Font heights of 0 take 12 points of the device.
void DrawProductionSheet(QPainter& painter, const PRODUCTION_SHEET& sheet, int dpiX, int headFont, int bodyFont,
                         const QImage& logo);

// 打印 of a production order line: the preview, the printer choice (kept in g_hPrintDC) and
// the page. False when the operator cancelled or the job could not start (reported).
bool PrintProductionSheet(QWidget* parent, const PRODUCTION_SHEET_REQUEST& request);

#pragma once
// Layout of a printed grid page, apart from any printer: which text goes where, in which
// font, and where the rules run. All coordinates are printer pixels, y growing
// downwards, a text's position its top-left corner. The painter side (GridPrint.cpp)
// only draws what a GridPageLayout says.

#include "common/GridPrintSource.h"

#include <QDate>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

class CJobProgress;

// Measures texts in the print fonts (height in pixels, bold or normal).
class IPrintMeasure {
public:
    virtual ~IPrintMeasure() = default;
    virtual QSize TextSize(const QString& text, int fontHeight, bool bold) const = 0;
};

struct PrintTextItem {
    int x = 0;
    int y = 0;
    QString text;
    int fontHeight = 1;
    bool bold = false;
};

struct PrintRule {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int width = 1;
};

// Column widths of a print, relative to the left margin; width 0 = not printed.
struct GridPrintColumns {
    QVector<int> left;
    QVector<int> width;
    int tableWidth = 0;
    bool IsPrinted(int col) const { return col >= 0 && col < width.size() && width[col] > 0; }
};

// Everything one page depends on besides the grid.
struct GridPageInput {
    const IGridPrintSource* grid = nullptr;
    int nFirstRow = 1;
    int nEndRow = 1; // first row not on this page
    QString strTitle;
    int nLeft = 0;
    int nTop = 0;
    QString strText1; // under the table
    QString strText2; // left above the table
    bool bFillEmpty = false;
    QString strText3; // replaces the date line when not empty
    int nDpi = 180;
    int nHeadFont = 50;
    int nBodyFont = 30;
    QString strRemark;      // the remark line under the totals
    double dPrintAmount = 0; // a grand total of the caller
    bool bHasLogo = false;
    QDate today;
    QStringList commonRemark; // lines printed under every grid
    QStringList legend;       // colour legend beside the table
};

struct GridPageLayout {
    QVector<PrintTextItem> texts;
    QVector<PrintRule> rules;
    QRect logoRect; // empty = no logo
    int nPages = 1;
    int nPage = 1;
    QString strCounter; // "第1页 共3页"; empty on a single page
    double dSum = 0;    // the page's total of the 金额 column
    int nRowHeight = 0;
    int nTableRight = 0;
};

// Printer scale: 1 below 600 dots per inch, else dpi / 180.
double PrintScale(int dpi);
// Pages of a grid with rows (header included) at rowsPerPage.
int PrintPageCount(int gridRows, int rowsPerPage);
// A 单价 or 金额 cell as printed: ".5" → "0.50", "7" → "7.00", "12.5" → "12.50", "" stays.
QString FormatPriceCell(const QString& text);
// The leading decimal number of a text as the C library reads it; 0 when none.
double LeadingDouble(const QString& text);
// "合计金额：" + capitals … blanks … "(小写:" + figures + "元)", as wide as width.
QString TotalsLine(const QString& label, double amount, int width, int fontHeight, const IPrintMeasure& m);

// Column widths of the print; clears the modes of columns too narrow to print and sets
// the mode of column 0 to 1 (modes: PRINT_COLUMNS entries). An automatic column grows to its
// widest text up to ten table-font heights (its longer texts are printed smaller and cut).
// job, when given, hears how far the texts are measured and may stop it (CJobStopped).
GridPrintColumns ComputePrintColumns(const IGridPrintSource& grid, int bodyFont, double scale,
                                     const IPrintMeasure& m, int* modes, CJobProgress* job = nullptr);
GridPageLayout LayoutGridPage(const GridPageInput& in, const GridPrintColumns& cols, const IPrintMeasure& m);

// The lowest pixel a laid-out page uses.
int LayoutBottom(const GridPageLayout& layout, const IPrintMeasure& m);
// The rectangle a laid-out page covers: its texts as measured, its rules and its logo.
QRect LayoutExtent(const GridPageLayout& layout, const IPrintMeasure& m);
// Rows per page for a print that asks for wanted rows (the preset asks for all of them) on
// pages pageHeight pixels high: never more than fit on a page with its title, header,
// totals, texts and counter; at least 1. in gives everything but the rows.
int RowsPerPageThatFit(const GridPageInput& in, const GridPrintColumns& cols, const IPrintMeasure& m, int wanted,
                       int pageHeight);

#pragma once
// Printing a grid as a paginated, ruled list under a centred title, with the date, the
// caller's three texts, the total of the 金额 column in figures and in capital numerals,
// the remarks, a page counter ("第1页 共3页") and, for some bill titles, a colour legend.
//
//   g_nPrintColumn[] = …;            // the columns to print (0 off, 1 automatic, >1 width)
//   g_strPrintRemark = …; g_dPrintAmount = …;
//   PrintGrid(table, text1, text2, text3);
//
// PrintGrid asks for the print parameters (kept in "PrintInfo.txt" and the report's
// remark file) and, while no printer is held, for a printer; the printer is kept for the
// rest of the run (g_hPrintDC). A kept printer that prints into a file is asked for again,
// with its file, at every print. The pages are then laid out and printed beside the window
// (common/JobWindow.h: stage, pages done, 停止), from the rows the grid showed at the press
// (a grid still being filled: the operator is told which rows were printed); a print into a
// file replaces the file only once every page is in it and the file is found whole (a full
// disk is told, the old file stays).

#include "common/GridPrintLayout.h"
#include "common/GridPrintSource.h"
#include "common/PrintFiles.h"

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class CGridCtrl;
class CJobProgress;
class QPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

// Prints the grid; its title is the grid's title. strText1 is printed left under the
// table, strText2 left above it, strText3 replaces the date line when not empty.
// Nothing (no dialog) for a grid without a data row. Returns true when pages were
// printed; false after Cancel or when the printer could not start the job.
bool PrintGrid(const IGridPrintSource& grid, const QString& strText1, const QString& strText2,
               const QString& strText3, QWidget* parent = nullptr);

// The same steps, but the pages go to the print preview, whose print button prints them
// on the kept printer.
bool PreviewGrid(const IGridPrintSource& grid, const QString& strText1, const QString& strText2,
                 const QString& strText3, QWidget* parent = nullptr);

// Renders rows nFirstRow up to (not including) nEndRow on the painter's current page,
// with the fonts of g_nHeadFontSize / g_nBodyFontSize and the columns of g_nPrintColumn;
// the caller ends the page.
void PrintGridPage(QPainter* pDC, const IGridPrintSource& grid, int nFirstRow, int nEndRow, const QString& strTitle,
                   int nLeft, int nTop, const QString& strText1, const QString& strText2, bool bFillEmpty,
                   const QString& strText3);

// The same for the grid control (defined with its adapter, GridPrintAdapter.cpp); the
// dialogs open over the grid's window. A null grid prints nothing.
bool PrintGrid(CGridCtrl* pGrid, const QString& strText1, const QString& strText2, const QString& strText3);
bool PreviewGrid(CGridCtrl* pGrid, const QString& strText1, const QString& strText2, const QString& strText3);
bool PrintGrid(CGridCtrl& grid, const QString& strText1, const QString& strText2, const QString& strText3);
bool PreviewGrid(CGridCtrl& grid, const QString& strText1, const QString& strText2, const QString& strText3);
void PrintGridPage(QPainter* pDC, CGridCtrl* pGrid, int nFirstRow, int nEndRow, const QString& strTitle, int nLeft,
                   int nTop, const QString& strText1, const QString& strText2, bool bFillEmpty,
                   const QString& strText3);

// The font of printing: 宋体 (or the nearest Song face) at a pixel height.
QFont PrintFont(int height, bool bold);

// Measures with the font metrics of the printer (or any paint device) as it paints: the
// advances the device lays the glyphs at (a blank is as wide on the page as it is
// measured), rounded up to whole pixels. A text is measured once per font: the widths are
// kept for the measure's life (one print), up to a bound.
class CDevicePrintMeasure : public IPrintMeasure {
public:
    explicit CDevicePrintMeasure(QPaintDevice* device);
    ~CDevicePrintMeasure() override;
    QSize TextSize(const QString& text, int fontHeight, bool bold) const override;

private:
    struct Font;
    Font& FontOf(int fontHeight, bool bold) const;
    QPaintDevice* m_pDevice;
    mutable QHash<int, std::shared_ptr<Font>> m_fonts; // by height and weight
    mutable int m_nKept = 0;
};

// Draws a laid-out page.
void DrawGridPage(QPainter& painter, const GridPageLayout& layout);

// The parameters of one grid print and all its pages drawn on a printer (new pages
// between them), at scale (below 1 when the table is wider than the page: see FitToPage).
struct GridPrintJob {
    QString strTitle;
    PrintParams params;
    QString strText1, strText2, strText3;
    double scale = 1;
};
void RenderGridPages(QPainter& painter, QPrinter& printer, const IGridPrintSource& grid, const GridPrintJob& job);
// The same with the columns measured already; progress, when given, hears each page printed
// and may stop the print between two pages (CJobStopped).
void RenderGridPages(QPainter& painter, QPrinter& printer, const IGridPrintSource& grid, const GridPrintJob& job,
                     const GridPrintColumns& cols, const IPrintMeasure& measure, CJobProgress* progress = nullptr);
// A whole print on the printer, as the job of a print beside the window: its columns
// measured ("正在排版"), the page fitted (job.scale set) and every page printed ("正在打印",
// pages done of all). A stop asked for between two pages ends it (CJobStopped, the printer's
// job aborted). False when the printer did not start or end the job. Touches no window: it
// runs in the job's thread, on rows nothing changes meanwhile (CGridPrintRows, or rows taken
// for a job, CGridRowsTaken).
bool PrintGridPages(QPrinter& printer, const IGridPrintSource& grid, GridPrintJob& job,
                    CJobProgress* progress = nullptr);
// Before the job starts: the width a page of the print needs on the printer (its table,
// title, totals and legend, from the page's left edge, and right of them a margin as wide as
// the left one), the printer turned and the job's scale set by FitToPage.
void FitGridToPage(QPrinter& printer, const IGridPrintSource& grid, GridPrintJob& job);

// The rectangle one page of the grid covers on the device, as PrintGridPage draws it.
QRect GridPageExtent(QPaintDevice* device, const IGridPrintSource& grid, int nFirstRow, int nEndRow,
                     const QString& strTitle, int nLeft, int nTop);

// Before a print starts, for pages that need width × height device pixels from the page's
// top-left corner (a height of 0 fits any page): nothing when they fit the page as the
// printer has it; else the page is turned (portrait to landscape or back) when they fit it
// so or when it shrinks them less. Returns the scale the pages must be drawn at so that
// they fit: 1, or less when they are wider or higher than the page either way.
double FitToPage(QPrinter& printer, int width, int height);

// Paints into printer beside the window (common/JobWindow.h: the stage and progress paint
// gives, 停止): paint runs in the job's thread on what the caller took before (it reads
// nothing the window may change) and returns whether its pages were all printed. A print into
// a PDF file goes to a new file beside it that takes the file's place once paint has ended and
// the file is found whole; a print stopped or failed leaves the old file as it was, and a
// failure (a full disk) is told. True when printed.
bool PaintBesideWindow(QPrinter& printer, QWidget* parent, const std::function<bool(CJobProgress&)>& paint);

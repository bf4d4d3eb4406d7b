#pragma once
// Process-wide print state shared by the grid printer, the print-parameter dialog, the
// frame's default-printer command and the printed forms. Set by the screens before a
// print and kept until the program ends.

#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class QWidget;

constexpr int PRINT_COLUMNS = 39; // grid columns 0..38 can be printed

// Print mode per grid column: 0 not printed, 1 automatic width, above 1 the width in
// print units, PRINT_FIT_TEXT as wide as its widest text (header included) whatever its
// width on the screen. Screens clear it and set their columns before printing; the renderer
// sets entry 0 to 1 and clears the entries of columns too narrow to print.
constexpr int PRINT_FIT_TEXT = -1;
extern int g_nPrintColumn[PRINT_COLUMNS];
// Heights of the title and the table font ("PrintInfo.txt" lines 4 and 5); 0 until a
// print or the default-printer command sets them.
extern int g_nHeadFontSize;
extern int g_nBodyFontSize;
// A remark line printed under the totals; the grid printer empties it after each print.
extern QString g_strPrintRemark;
// A grand total printed in a second totals line when it differs from the page's own.
extern double g_dPrintAmount;
// The printer chosen by the first print of the run (or by the default-printer command);
// null until then. Later prints reuse it without asking, unless it prints into a file
// (PrintsToFile): then each print asks for its printer and file again. Released when the
// application object goes away.
extern std::unique_ptr<QPrinter> g_hPrintDC;
// True when the printer writes a file (a PDF) rather than printing on paper.
bool PrintsToFile(const QPrinter& printer);

// Print coordinates are printer pixels. Printers made here print at 180 dots per inch,
// the resolution the print parameters' margins and font heights are measured in.
constexpr int PRINT_DPI = 180;
std::unique_ptr<QPrinter> MakePrinter();

// Stores a printer in g_hPrintDC (replacing the one held) and returns it.
QPrinter* KeepPrinter(std::unique_ptr<QPrinter> printer);

// The printer dialog (all pages; no page range, no selection). OK stores the chosen
// printer in g_hPrintDC and returns it; Cancel returns null and leaves g_hPrintDC as it
// was.
QPrinter* ChoosePrinter(QWidget* parent = nullptr);

// Tests answer the printer dialog through a hook: it gets the new printer (to set it
// up, e.g. as a PDF file) and returns true for OK. Returns the previous hook.
using PrinterDialogHook = std::function<bool(QPrinter& printer)>;
PrinterDialogHook SetPrinterDialogHook(PrinterDialogHook hook);

/*
 * Holds the print settings and the printer that printing code shares. A printer is made, set up in
 * the dialog or by the test hook, and on acceptance moved into g_hPrintDC, which then owns it.
 * Callers get a plain pointer, valid until the next KeepPrinter call replaces the printer or the
 * application object goes away.
 */
#include "common/PrintGlobals.h"

#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrinter>

int g_nPrintColumn[PRINT_COLUMNS] = {};
int g_nHeadFontSize = 0;
int g_nBodyFontSize = 0;
QString g_strPrintRemark;
double g_dPrintAmount = 0;
std::unique_ptr<QPrinter> g_hPrintDC;

namespace {

PrinterDialogHook& DialogHook()
{
    static PrinterDialogHook hook;
    return hook;
}

void ReleasePrinter()
{
    g_hPrintDC.reset();
}

} // namespace

std::unique_ptr<QPrinter> MakePrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setResolution(PRINT_DPI);
    printer->setFullPage(true); // margins are the print parameters' own
    return printer;
}

bool PrintsToFile(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

QPrinter* KeepPrinter(std::unique_ptr<QPrinter> printer)
{
    static bool registered = false;
    // Without an application object the flag stays false, so a later call can still register the
    // routine; once set, it is not added twice.
    if (!registered && QCoreApplication::instance()) {
        // the printer must go before the application object it draws with
        qAddPostRoutine(ReleasePrinter);
        registered = true;
    }
    g_hPrintDC = std::move(printer);
    return g_hPrintDC.get();
}

QPrinter* ChoosePrinter(QWidget* parent)
{
    // The dialog works on a new printer, so Cancel destroys only that one.
    std::unique_ptr<QPrinter> printer = MakePrinter();
    bool accepted = false;
    if (DialogHook()) {
        accepted = DialogHook()(*printer);
    } else {
        QPrintDialog dlg(printer.get(), parent);
        dlg.setPrintRange(QAbstractPrintDialog::AllPages);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
        dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        // print to file stays offered: on this platform it writes a PDF
        accepted = dlg.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return nullptr;
    return KeepPrinter(std::move(printer));
}

PrinterDialogHook SetPrinterDialogHook(PrinterDialogHook hook)
{
    // The moved-from hook has an unspecified value until the next line assigns it; an empty new
    // hook brings the real dialog back.
    PrinterDialogHook old = std::move(DialogHook());
    DialogHook() = std::move(hook);
    return old;
}

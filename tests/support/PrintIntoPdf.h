#pragma once
// Tests of printing: every printer the program asks for prints into the PDF file pdf.

#include "common/PrintGlobals.h"

#include <QPrinter>
#include <QString>

inline void PrintIntoPdf(const QString& pdf)
{
    SetPrinterDialogHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
}

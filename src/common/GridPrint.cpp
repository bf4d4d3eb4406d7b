#include "common/GridPrint.h"

#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTransform>

#include <algorithm>

namespace {

GridPageInput PageInput(const IGridPrintSource& grid, int first, int end, const QString& title, int left, int top,
                        const QString& text1, const QString& text2, bool fill, const QString& text3, int dpi)
{
    GridPageInput in;
    in.grid = &grid;
    in.nFirstRow = first;
    in.nEndRow = end;
    in.strTitle = title;
    in.nLeft = left;
    in.nTop = top;
    in.strText1 = text1;
    in.strText2 = text2;
    in.bFillEmpty = fill;
    in.strText3 = text3;
    in.nDpi = dpi;
    in.nHeadFont = g_nHeadFontSize;
    in.nBodyFont = g_nBodyFontSize;
    in.strRemark = g_strPrintRemark;
    in.dPrintAmount = g_dPrintAmount;
    in.bHasLogo = !g_picPrintLogo.isNull();
    in.today = QDate::currentDate();
    in.commonRemark = ReadCommonRemark();
    in.legend = ColourLegendLines(title, text2);
    return in;
}

enum class Output { Printer, Preview };

// The steps shared by printing and preview: parameters, files, printer, pages.
bool RunGridPrint(const IGridPrintSource& grid, const QString& strText1, const QString& strText2,
                  const QString& strText3, QWidget* parent, Output output)
{
    const int rows = grid.GetRows();
    if (rows < 2)
        return false;
    const QString title = grid.GetTitle();
    g_nHeadFontSize = 50;
    g_nBodyFontSize = 30;

    CPrintParamDlg dlg(parent);
    dlg.m_nLeft = 100;
    dlg.m_nTop = 50;
    dlg.m_nPageRows = rows - 1; // all data rows on one page
    dlg.m_strTitle = title;
    dlg.m_nHeadFont = 50;
    dlg.m_nBodyFont = 30;
    dlg.m_bFillEmpty = false;
    dlg.m_strExtra.clear();
    PrintParams stored;
    if (ReadPrintInfo(PrintInfoPath(), stored)) {
        dlg.SetParams(stored);
        g_nHeadFontSize = stored.nHeadFont;
        g_nBodyFontSize = stored.nBodyFont;
    }
    dlg.m_strExtra += ReadReportRemark(title);
    if (dlg.DoModal() != IDOK)
        return false;

    GridPrintJob job;
    job.strTitle = dlg.m_strTitle;
    job.params = dlg.Params();
    job.strText1 = strText1;
    job.strText2 = strText2;
    job.strText3 = strText3;
    g_nHeadFontSize = job.params.nHeadFont;
    g_nBodyFontSize = job.params.nBodyFont;
    // failed rewrites are silent: printing goes on
    WritePrintInfo(PrintInfoPath(), job.params);
    WriteReportRemark(job.strTitle, dlg.m_strExtra);

    // a kept printer that prints into a file asks for its file again: a print never goes
    // silently into the file of an earlier one (the preview's own print asks for its file)
    QPrinter* printer = g_hPrintDC.get();
    if (!printer || (output == Output::Printer && PrintsToFile(*printer)))
        printer = ChoosePrinter(parent);
    if (!printer)
        return false;
    printer->setDocName(job.strTitle);
    FitGridToPage(*printer, grid, job);

    bool printed = false;
    if (output == Output::Preview) {
        QPrintPreviewDialog preview(printer, parent);
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
            QPainter painter;
            if (painter.begin(target))
                RenderGridPages(painter, *target, grid, job);
        });
        printed = preview.exec() == QDialog::Accepted;
    } else {
        QPainter painter;
        if (painter.begin(printer)) {
            RenderGridPages(painter, *printer, grid, job);
            printed = painter.end();
        }
    }
    g_strPrintRemark.clear();
    return printed;
}

} // namespace

QFont PrintFont(int height, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(std::max(1, height));
    font.setBold(bold);
    return font;
}

QSize CDevicePrintMeasure::TextSize(const QString& text, int fontHeight, bool bold) const
{
    const QFontMetrics fm(PrintFont(fontHeight, bold), m_pDevice);
    return QSize(fm.horizontalAdvance(text), fm.height());
}

void DrawGridPage(QPainter& painter, const GridPageLayout& layout)
{
    painter.save();
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap));
    if (!layout.logoRect.isEmpty() && !g_picPrintLogo.isNull())
        painter.drawImage(layout.logoRect, g_picPrintLogo);
    for (const PrintRule& r : layout.rules) {
        painter.setPen(QPen(Qt::black, r.width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(r.x1, r.y1, r.x2, r.y2);
    }
    painter.setPen(Qt::black);
    int fontHeight = -1;
    bool bold = false;
    int ascent = 0;
    for (const PrintTextItem& t : layout.texts) {
        if (t.fontHeight != fontHeight || t.bold != bold) {
            fontHeight = t.fontHeight;
            bold = t.bold;
            const QFont font = PrintFont(fontHeight, bold);
            painter.setFont(font);
            ascent = QFontMetrics(font, painter.device()).ascent();
        }
        painter.drawText(t.x, t.y + ascent, t.text);
    }
    painter.restore();
}

void FitGridToPage(QPrinter& printer, const IGridPrintSource& grid, GridPrintJob& job)
{
    const int dpi = printer.logicalDpiX();
    const CDevicePrintMeasure measure(&printer);
    const GridPrintColumns cols =
        ComputePrintColumns(grid, g_nBodyFontSize, PrintScale(dpi), measure, g_nPrintColumn);
    // the rows keep to the page's height (RowsPerPageThatFit): only the width counts
    const GridPageInput first = PageInput(grid, 1, 2, job.strTitle, job.params.nLeft, job.params.nTop, job.strText1,
                                          job.strText2, job.params.bFillEmpty, job.strText3, dpi);
    const QRect extent = LayoutExtent(LayoutGridPage(first, cols, measure), measure);
    job.scale = FitToPage(printer, extent.right() + 1, 0);
}

QRect GridPageExtent(QPaintDevice* device, const IGridPrintSource& grid, int nFirstRow, int nEndRow,
                     const QString& strTitle, int nLeft, int nTop)
{
    const int dpi = device->logicalDpiX();
    const CDevicePrintMeasure measure(device);
    const GridPrintColumns cols =
        ComputePrintColumns(grid, g_nBodyFontSize, PrintScale(dpi), measure, g_nPrintColumn);
    const GridPageInput in =
        PageInput(grid, nFirstRow, nEndRow, strTitle, nLeft, nTop, QString(), QString(), false, QString(), dpi);
    return LayoutExtent(LayoutGridPage(in, cols, measure), measure);
}

double FitToPage(QPrinter& printer, int width, int height)
{
    const int dpi = printer.resolution();
    const QPageLayout::Orientation now = printer.pageLayout().orientation();
    const QPageLayout::Orientation turned =
        now == QPageLayout::Portrait ? QPageLayout::Landscape : QPageLayout::Portrait;
    auto scaleOn = [&](QPageLayout::Orientation o) {
        QPageLayout page = printer.pageLayout();
        page.setOrientation(o);
        const QSize size = page.fullRectPixels(dpi).size();
        double s = 1;
        if (width > size.width())
            s = std::min(s, double(size.width()) / width);
        if (height > size.height())
            s = std::min(s, double(size.height()) / height);
        return s;
    };
    const double asIs = scaleOn(now);
    if (asIs >= 1)
        return 1;
    const double other = scaleOn(turned);
    if (other <= asIs)
        return asIs;
    printer.setPageOrientation(turned);
    return other;
}

void RenderGridPages(QPainter& painter, QPrinter& printer, const IGridPrintSource& grid, const GridPrintJob& job)
{
    const int rows = grid.GetRows();
    const int dpi = painter.device()->logicalDpiX();
    const CDevicePrintMeasure measure(painter.device());
    const double scale = job.scale > 0 ? job.scale : 1;
    auto startPage = [&] {
        if (scale != 1)
            painter.setWorldTransform(QTransform::fromScale(scale, scale));
    };
    // the columns are the same on every page: measure them once
    const GridPrintColumns cols =
        ComputePrintColumns(grid, g_nBodyFontSize, PrintScale(dpi), measure, g_nPrintColumn);
    // never more rows on a page than fit on it: the rest go on further pages
    const GridPageInput base = PageInput(grid, 1, 2, job.strTitle, job.params.nLeft, job.params.nTop, job.strText1,
                                         job.strText2, job.params.bFillEmpty, job.strText3, dpi);
    const int perPage = RowsPerPageThatFit(base, cols, measure, std::max(1, job.params.nPageRows),
                                           int(painter.device()->height() / scale));
    for (int first = 1; first <= rows - 1; first += perPage) {
        if (first > 1)
            printer.newPage();
        startPage();
        const GridPageInput in = PageInput(grid, first, first + perPage, job.strTitle, job.params.nLeft,
                                           job.params.nTop, job.strText1, job.strText2, job.params.bFillEmpty,
                                           job.strText3, dpi);
        DrawGridPage(painter, LayoutGridPage(in, cols, measure));
    }
}

void PrintGridPage(QPainter* pDC, const IGridPrintSource& grid, int nFirstRow, int nEndRow, const QString& strTitle,
                   int nLeft, int nTop, const QString& strText1, const QString& strText2, bool bFillEmpty,
                   const QString& strText3)
{
    if (!pDC || !pDC->isActive())
        return;
    const int dpi = pDC->device()->logicalDpiX();
    const CDevicePrintMeasure measure(pDC->device());
    const GridPrintColumns cols =
        ComputePrintColumns(grid, g_nBodyFontSize, PrintScale(dpi), measure, g_nPrintColumn);
    const GridPageInput in =
        PageInput(grid, nFirstRow, nEndRow, strTitle, nLeft, nTop, strText1, strText2, bFillEmpty, strText3, dpi);
    DrawGridPage(*pDC, LayoutGridPage(in, cols, measure));
}

bool PrintGrid(const IGridPrintSource& grid, const QString& strText1, const QString& strText2,
               const QString& strText3, QWidget* parent)
{
    return RunGridPrint(grid, strText1, strText2, strText3, parent, Output::Printer);
}

bool PreviewGrid(const IGridPrintSource& grid, const QString& strText1, const QString& strText2,
                 const QString& strText3, QWidget* parent)
{
    return RunGridPrint(grid, strText1, strText2, strText3, parent, Output::Preview);
}

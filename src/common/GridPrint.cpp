#include "common/GridPrint.h"
#include "common/PdfTextMap.h"

#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/JobWindow.h"
#include "common/OutputFailure.h"
#include "core/AtomicFile.h"
#include "core/Backup.h"
#include "core/LongJob.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// The room a page needs across for a page whose content covers extent (from the page's left
// edge): the content and, right of it, a margin as wide as the one left of it.
int NeededWidth(const QRect& extent)
{
    return extent.right() + 1 + std::max(0, extent.left());
}

// Whether the file at path is a PDF written to its end: its header, and at its end the
// trailer whose cross-reference table lies inside the file. The PDF writer reports no failed
// write: a full disk leaves an empty or a cut file that it calls done.
bool IsWholePdf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    if (size < 32 || f.read(5) != "%PDF-")
        return false;
    if (!f.seek(std::max<qint64>(0, size - 1024)))
        return false;
    const QByteArray tail = f.readAll();
    const qsizetype eof = tail.lastIndexOf("%%EOF");
    if (eof < 0 || !tail.mid(eof + 5).trimmed().isEmpty())
        return false;
    const qsizetype start = tail.lastIndexOf("startxref", eof);
    if (start < 0)
        return false;
    bool ok = false;
    const qint64 xref = tail.mid(start + 9, eof - start - 9).trimmed().toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= size || !f.seek(xref))
        return false;
    return f.read(4) == "xref";
}

} // namespace

bool PaintBesideWindow(QPrinter& printer, QWidget* parent, const std::function<bool(CJobProgress&)>& paint)
{
    const QString file = printer.outputFileName().isEmpty() || printer.outputFormat() != QPrinter::PdfFormat
                             ? QString()
                             : printer.outputFileName();
    // what an earlier print into this file left beside it when its program was ended
    if (!file.isEmpty())
        Backup::RemoveLeftoverTemporaries(file);
    const QString temporary = file.isEmpty() ? QString() : AtomicFile::TemporaryPath(file);
    if (!temporary.isEmpty())
        printer.setOutputFileName(temporary);
    bool ended = false;
    QString failure;
    const JobOutcome out = RunBesideWindow(parent, QStringLiteral("打印"), [&](CJobProgress& progress) {
        // once the job has freed all it built (the widths, the pages), stopped or not, its
        // memory goes back to the system rather than staying with the allocator for the rest
        // of the run; the job's thread gives it back, not the window's
        struct GiveBack {
            ~GiveBack()
            {
#ifdef __GLIBC__
                ::malloc_trim(0);
#endif
            }
        } giveBack;
        ended = paint(progress);
        // the check and the renaming run in the job too: a long document's last writes reach
        // the disk there, not on the window's thread
        if (temporary.isEmpty() || !ended)
            return;
        if (!IsWholePdf(temporary)) {
            ended = false;
            failure = QStringLiteral("打印文件没有写成：无法写入“%1”：%2")
                          .arg(QDir::toNativeSeparators(file), AtomicFile::ErrorText(ENOSPC));
            return;
        }
        QString why;
        // the text layer names every hanzi by itself, not by a radical that shares its glyph
        if (!PdfTextMap::MendRadicals(temporary, &why)) {
            ended = false;
            failure = QStringLiteral("打印文件没有写成：") + why;
            return;
        }
        if (!AtomicFile::Install(temporary, file, &why, AtomicFile::kUsersMode)) {
            ended = false;
            failure = QStringLiteral("打印文件没有写成：") + why;
        }
    });
    if (!temporary.isEmpty()) {
        printer.setOutputFileName(file);
        if (!out.Done() || !ended)
            AtomicFile::Discard(temporary);
    }
    // a job that failed (its rows could not be read), a full disk, a printer or a folder that
    // took no pages: each is told (common/OutputFailure.h); a stopped print says nothing
    const QString told = OutputFailureText(OutputKind::Print, out, out.Done() && ended, failure);
    if (!told.isEmpty())
        AfxMessageBox(told, MB_OK | MB_ICONWARNING);
    return out.Done() && ended;
}

namespace {

// The pages laid out and printed beside the window: the job's thread measures, lays out and
// paints rows nothing changes meanwhile (taken at the press, or read by the job itself).
// owned, when given, holds the rows grid reads (taken at the press): the job frees them once
// printed, stopped or not, so that a long list's rows are never freed on the window's thread.
bool PrintBesideWindow(QPrinter& printer, std::unique_ptr<IGridPrintSource> owned, const IGridPrintSource& grid,
                       GridPrintJob& job, QWidget* parent)
{
    return PaintBesideWindow(printer, parent, [&](CJobProgress& progress) {
        struct Free {
            std::unique_ptr<IGridPrintSource>& rows;
            ~Free() { rows.reset(); }
        } free{owned};
        return PrintGridPages(printer, grid, job, &progress);
    });
}

enum class Output { Printer, Preview };

// The steps shared by printing and preview: parameters, files, printer, pages.
bool RunGridPrint(const IGridPrintSource& shown, const QString& strText1, const QString& strText2,
                  const QString& strText3, QWidget* parent, Output output)
{
    if (shown.GetRows() < 2) {
        if (shown.IsStillFilling())
            AfxMessageBox(QStringLiteral("表中还没有可打印的行：表中的行还在读取，请稍后再打印。"),
                          MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // the rows shown at the press: the print (beside the window) and the preview read this
    // copy, never the grid, which the screen may go on filling or refill meanwhile; rows
    // already taken for a job (their texts read by the job itself) are read as they are
    std::unique_ptr<IGridPrintSource> copy;
    if (!shown.TakenForJob())
        copy = shown.TakeRows(g_nPrintColumn);
    const IGridPrintSource& grid = copy ? *copy : shown;
    const int rows = grid.GetRows();
    const bool filling = grid.IsStillFilling(); // at the press: the rows printed are those there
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

    bool printed = false;
    if (output == Output::Preview) {
        FitGridToPage(*printer, grid, job);
        QPrintPreviewDialog preview(printer, parent);
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
            QPainter painter;
            if (painter.begin(target))
                RenderGridPages(painter, *target, grid, job);
        });
        printed = preview.exec() == QDialog::Accepted;
    } else {
        printed = PrintBesideWindow(*printer, std::move(copy), grid, job, parent);
    }
    g_strPrintRemark.clear();
    if (printed && filling)
        AfxMessageBox(QStringLiteral("打印的是按下“打印”时表中已有的%1行；表中的行还在读取，之后读到的行没有打印。")
                          .arg(rows - 1),
                      MB_OK | MB_ICONINFORMATION);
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
    // the glyphs at the advances of their outlines, on every device alike: a page is laid out
    // with the widths it is printed with, not those a screen's hinting rounds them to
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {
constexpr int kKeptWidths = 400000; // texts whose widths one print keeps at most
}

struct CDevicePrintMeasure::Font {
    Font(int h, bool bold, QPaintDevice* device)
        : metrics(PrintFont(h, bold), device)
        , height(QFontMetrics(PrintFont(h, bold), device).height())
    {
    }
    QFontMetricsF metrics;
    int height = 0;
    QHash<QString, int> widths;
};

CDevicePrintMeasure::CDevicePrintMeasure(QPaintDevice* device) : m_pDevice(device) {}
CDevicePrintMeasure::~CDevicePrintMeasure() = default;

CDevicePrintMeasure::Font& CDevicePrintMeasure::FontOf(int fontHeight, bool bold) const
{
    const int key = std::max(1, fontHeight) * 2 + (bold ? 1 : 0);
    std::shared_ptr<Font>& font = m_fonts[key];
    if (!font)
        font = std::make_shared<Font>(fontHeight, bold, m_pDevice);
    return *font;
}

QSize CDevicePrintMeasure::TextSize(const QString& text, int fontHeight, bool bold) const
{
    Font& font = FontOf(fontHeight, bold);
    const auto kept = font.widths.constFind(text);
    if (kept != font.widths.constEnd())
        return QSize(*kept, font.height);
    // the advances as the device lays them out (fractions of a pixel on a page), rounded up:
    // a measured text is never narrower than it is printed
    const int width = int(std::ceil(font.metrics.horizontalAdvance(text) - 1.0 / 64));
    if (m_nKept >= kKeptWidths) {
        for (const std::shared_ptr<Font>& f : std::as_const(m_fonts))
            f->widths.clear();
        m_nKept = 0;
    }
    font.widths.insert(text, width);
    ++m_nKept;
    return QSize(width, font.height);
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
    job.scale = FitToPage(printer, NeededWidth(LayoutExtent(LayoutGridPage(first, cols, measure), measure)), 0);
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
    const CDevicePrintMeasure measure(painter.device());
    const GridPrintColumns cols = ComputePrintColumns(grid, g_nBodyFontSize, PrintScale(painter.device()->logicalDpiX()),
                                                      measure, g_nPrintColumn);
    RenderGridPages(painter, printer, grid, job, cols, measure);
}

void RenderGridPages(QPainter& painter, QPrinter& printer, const IGridPrintSource& grid, const GridPrintJob& job,
                     const GridPrintColumns& cols, const IPrintMeasure& measure, CJobProgress* progress)
{
    const int rows = grid.GetRows();
    const int dpi = painter.device()->logicalDpiX();
    const double scale = job.scale > 0 ? job.scale : 1;
    auto startPage = [&] {
        if (scale != 1)
            painter.setWorldTransform(QTransform::fromScale(scale, scale));
    };
    // never more rows on a page than fit on it: the rest go on further pages
    const GridPageInput base = PageInput(grid, 1, 2, job.strTitle, job.params.nLeft, job.params.nTop, job.strText1,
                                         job.strText2, job.params.bFillEmpty, job.strText3, dpi);
    const int perPage = RowsPerPageThatFit(base, cols, measure, std::max(1, job.params.nPageRows),
                                           int(painter.device()->height() / scale));
    const int pages = PrintPageCount(rows, perPage);
    if (progress)
        progress->SetStage(QStringLiteral("正在打印"), pages);
    int page = 0;
    for (int first = 1; first <= rows - 1; first += perPage) {
        if (progress)
            progress->ThrowIfStopAsked();
        if (first > 1)
            printer.newPage();
        startPage();
        const GridPageInput in = PageInput(grid, first, first + perPage, job.strTitle, job.params.nLeft,
                                           job.params.nTop, job.strText1, job.strText2, job.params.bFillEmpty,
                                           job.strText3, dpi);
        DrawGridPage(painter, LayoutGridPage(in, cols, measure));
        if (progress)
            progress->SetProgress(++page, pages);
    }
}

bool PrintGridPages(QPrinter& printer, const IGridPrintSource& grid, GridPrintJob& job, CJobProgress* progress)
{
    if (progress)
        progress->SetStage(QStringLiteral("正在排版"));
    // the columns are the same on every page: their texts are measured once, for the page's
    // fit and for every page
    const CDevicePrintMeasure measure(&printer);
    const int dpi = printer.logicalDpiX();
    const GridPrintColumns cols =
        ComputePrintColumns(grid, g_nBodyFontSize, PrintScale(dpi), measure, g_nPrintColumn, progress);
    const GridPageInput first = PageInput(grid, 1, 2, job.strTitle, job.params.nLeft, job.params.nTop, job.strText1,
                                          job.strText2, job.params.bFillEmpty, job.strText3, dpi);
    job.scale = FitToPage(printer, NeededWidth(LayoutExtent(LayoutGridPage(first, cols, measure), measure)), 0);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    try {
        RenderGridPages(painter, printer, grid, job, cols, measure, progress);
    } catch (const CJobStopped&) {
        printer.abort(); // a printer drops the pages it has; a file is left unused
        painter.end();
        throw;
    }
    return painter.end();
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

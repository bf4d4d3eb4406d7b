/*
 * Asks for the print settings of a form, offers the helpers that forms are drawn with, and runs
 * the print job. AskParams leaves the two font sizes in g_nHeadFontSize and g_nBodyFontSize, and
 * Run reads them from there, so AskParams has to come first for its sizes to count. Run calls the
 * same draw function twice, first on a surface that only measures and then on the printer. The
 * text helpers cut by GBK bytes but never inside a character.
 */
#include "common/FormFrame.h"

#include "common/CustomerFirms.h"
#include "common/GridPrint.h"
#include "common/JobWindow.h"
#include "common/OutputFailure.h"
#include "common/PrintFiles.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/PrintTitle.h"
#include "core/Gbk.h"
#include "core/LongJob.h"
#include "core/MessageBox.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/ValueText.h"

#include <QPainter>
#include <QPrinter>

namespace Forms {

namespace {

// Byte offsets where the GBK characters of the text start, and the total.
QVector<int> Starts(const QByteArray& bytes)
{
    // "A中" has three bytes and gives 0, 1, 3.
    QVector<int> starts;
    int i = 0;
    while (i < bytes.size()) {
        starts << i;
        // A lead byte at the very end has no partner and counts as one byte.
        i += Gbk::IsLeadByte(uchar(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
    }
    starts << int(bytes.size());
    return starts;
}

// The largest character start not beyond n.
int CutAt(const QVector<int>& starts, int n)
{
    // With starts 0, 1, 3 and n = 2 the cut is at 1; 0 comes back when not even the first
    // character fits.
    int best = 0;
    for (int s : starts) {
        if (s > n)
            break;
        best = s;
    }
    return best;
}

} // namespace

bool CompanyPart(QString* company)
{
    bool ok = false;
    const QString line = TextFile::ReadFirstLine(theApp.m_strDataDir + QStringLiteral("Info.txt"), &ok);
    *company = ok ? CompanyTitle(TextFile::TrimRight(line)) : QString();
    return ok;
}

QString Title(const QString& formName, const QString& defaultTitle)
{
    QString company;
    return CompanyPart(&company) ? company + formName : defaultTitle;
}

QString Ostrel()
{
    return CustomerFirm::Ostrel();
}

QString Lumeo()
{
    return QStringLiteral("Lumeo");
}

double Scale(int dpi)
{
    // 600 dpi gives about 3.33 and 1200 dpi about 6.67; anything below 600 stays at 1.
    return dpi >= 600 ? dpi * 0.005555555555555556 : 1.0;
}

QByteArray PrintInfoBytes(int left, int top, int rows, int head, int body, bool fill)
{
    // AskParams reads these six lines back by position, so their order must change in both places
    // together.
    return QStringLiteral("%1\r\n%2\r\n%3\r\n%4\r\n%5\r\n%6")
        .arg(left)
        .arg(top)
        .arg(rows)
        .arg(head)
        .arg(body)
        .arg(fill ? 1 : 0)
        .toLatin1();
}

Params AskParams(QWidget* parent, const QString& title, int left, int top, int head, int body, int fallbackLeft,
                 int fallbackTop)
{
    // These sizes stay in force when no settings are stored and the dialog is cancelled.
    g_nHeadFontSize = 50;
    g_nBodyFontSize = 30;
    CPrintParamDlg dlg(parent);
    dlg.m_nLeft = left;
    dlg.m_nTop = top;
    dlg.m_strTitle = title;
    dlg.m_nHeadFont = head;
    dlg.m_nBodyFont = body;
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(PrintInfoPath(), &ok);
    if (ok) {
        // A line missing from a short file reads as 0. Once the file can be read, its values
        // replace all of the caller's except the title.
        auto line = [&lines](int i) { return i < lines.size() ? int(ValueText::LeadingInteger(lines[i])) : 0; };
        dlg.m_nLeft = line(0);
        dlg.m_nTop = line(1);
        dlg.m_nPageRows = line(2);
        dlg.m_nHeadFont = line(3);
        dlg.m_nBodyFont = line(4);
        dlg.m_bFillEmpty = line(5) != 0;
        g_nHeadFontSize = dlg.m_nHeadFont;
        g_nBodyFontSize = dlg.m_nBodyFont;
    }
    // Prepared for a cancelled dialog: the caller gets its own title and the fallback position,
    // and ok is set only after 确定.
    Params p;
    p.title = title;
    p.left = fallbackLeft;
    p.top = fallbackTop;
    if (dlg.DoModal() != IDOK)
        return p;
    p.ok = true;
    p.title = dlg.m_strTitle;
    p.left = dlg.m_nLeft;
    p.top = dlg.m_nTop;
    g_nHeadFontSize = dlg.m_nHeadFont;
    g_nBodyFontSize = dlg.m_nBodyFont;
    // Stored for the next call, which shows these values first; the title is not among them.
    TextFile::WriteBytes(PrintInfoPath(), PrintInfoBytes(dlg.m_nLeft, dlg.m_nTop, dlg.m_nPageRows, dlg.m_nHeadFont,
                                                         dlg.m_nBodyFont, dlg.m_bFillEmpty));
    return p;
}

void DateLine(CFormSurface& s, int y, const QDate& date)
{
    // The font is selected before measuring because the text's extent depends on it; a text 200
    // wide then starts at (1250 - 200) / 2 = 525.
    s.Select(FormFont::Body);
    const QString text = QStringLiteral("日期:") + date.toString(QStringLiteral("yyyy年MM月dd日 "));
    s.Text((1250 - s.TextExtent(text).width()) / 2, y, text);
}

void Logo(CFormSurface& s, int titleX, int top, int bottom)
{
    if (g_picPrintLogo.isNull())
        return;
    // QRect includes both corner points, hence the - 1: titleX = 500 covers 380 to 479, a width of
    // 100.
    s.Image(QRect(QPoint(titleX - 120, top), QPoint(titleX - 20 - 1, bottom - 1)), g_picPrintLogo);
}

QStringList Lines50(const QString& text)
{
    QStringList lines;
    QString rest = text;
    // 120 ASCII letters give lines of 50, 50 and 20. A text of up to 50 bytes is one line, and an
    // empty text gives one empty line, whereas Lines56 gives none.
    while (Gbk::ByteLength(rest) > 50) {
        const QString piece = theApp.MidBytes(rest, 0, 50);
        // Without progress the loop would never end; the remainder then becomes the last line as
        // it is.
        if (piece.isEmpty())
            break;
        lines << piece;
        rest = rest.mid(piece.size());
    }
    lines << rest;
    return lines;
}

QStringList Lines56(const QString& text)
{
    QStringList lines;
    QByteArray rest = Gbk::Encode(text);
    while (!rest.isEmpty()) {
        const int first = int(std::min<qsizetype>(56, rest.size()));
        int ascii = 0;
        for (int i = 0; i < first; ++i)
            ascii += uchar(rest[i]) < 0x80;
        // An odd number of single bytes leaves a two-byte character straddling byte 56, so one
        // byte more is allowed: one letter followed by 30 Chinese characters (61 bytes) breaks
        // after 57 bytes, with 4 left.
        int n = ascii % 2 ? 57 : 56;
        if (n >= rest.size()) {
            n = int(rest.size());
        } else {
            // The limit is moved back to a character start, so a line may be a byte shorter but
            // never ends in half a character.
            n = CutAt(Starts(rest), n);
            if (n == 0)
                n = int(rest.size()); // never loops on a broken byte
        }
        lines << Gbk::Decode(rest.left(n));
        rest = rest.mid(n);
    }
    return lines;
}

QString PrefixBytes(const QString& text, int n)
{
    const QByteArray bytes = Gbk::Encode(text);
    // The limit n counts GBK bytes, not characters: "A中" cut to 2 bytes gives "A".
    if (bytes.size() <= n)
        return text;
    return Gbk::Decode(bytes.left(CutAt(Starts(bytes), n)));
}

namespace {

// A surface that draws through another and looks at 停止 before each step: a stop asked while
// a form is measured or painted ends the job there (CJobStopped), and the file printed into
// keeps what it held.
class CStopCheckedSurface : public CFormSurface {
public:
    CStopCheckedSurface(CFormSurface& inner, const CJobProgress& job) : m_inner(inner), m_job(job)
    {
        // Copied once, so the inner surface must have its font heights before it is wrapped, as
        // Run does.
        m_head = inner.FontHeight(FormFont::Head);
        m_body = inner.FontHeight(FormFont::Body);
    }
    void Text(int x, int y, const QString& text) override
    {
        Before();
        m_inner.Text(x, y, text);
    }
    void Line(int x1, int y1, int x2, int y2) override
    {
        Before();
        m_inner.Line(x1, y1, x2, y2);
    }
    void Rectangle(const QRect& r) override
    {
        Before();
        m_inner.Rectangle(r);
    }
    void Image(const QRect& r, const QImage& image) override
    {
        Before();
        m_inner.Image(r, image);
    }
    QSize TextExtent(const QString& text) const override
    {
        // The font chosen on this surface is handed to the inner one just before it measures or
        // draws; otherwise the inner one would use whichever font it had last.
        m_inner.Select(Selected());
        return m_inner.TextExtent(text);
    }
    int Dpi() const override { return m_inner.Dpi(); }
    void EndPage() override
    {
        Before();
        m_inner.EndPage();
    }
    void GridPage(const IGridPrintSource* grid, int firstRow, int endRow, const QString& title, int left, int top) override
    {
        Before();
        m_inner.GridPage(grid, firstRow, endRow, title, left, top);
    }

private:
    void Before()
    {
        // The exception leaves through the form's draw function, so that function must not swallow
        // it.
        m_job.ThrowIfStopAsked();
        m_inner.Select(Selected());
    }
    // Both are references: the inner surface and the job have to outlive this object.
    CFormSurface& m_inner;
    const CJobProgress& m_job;
};

} // namespace

QString JobFailedText()
{
    return OutputFailedText(OutputKind::Print);
}

bool Run(QWidget* parent, const QString& title, const std::function<void(CFormSurface&)>& draw,
         const std::function<void()>& prepare)
{
    QPrinter* printer = ChoosePrinter(parent);
    if (!printer)
        return false;
    printer->setDocName(title);
    // measured and painted beside the window, from what the caller took before
    // a printer or a file that takes no pages is told by PaintBesideWindow
    const bool printed = PaintBesideWindow(*printer, parent, [&](CJobProgress& job) {
        job.SetStage(QStringLiteral("正在打印"));
        // Runs once, ahead of both calls of draw, so draw can rely on what it loads.
        if (prepare)
            prepare();
        job.ThrowIfStopAsked();
        // a form wider or higher than the page: the page turned, or the form shrunk to fit
        // it, its title with it
        CExtentSurface extent(printer);
        extent.SetFontHeights(g_nHeadFontSize, g_nBodyFontSize);
        CStopCheckedSurface measured(extent, job);
        // The same function draws again below, so it must give the same form both times and not
        // use up its data.
        draw(measured);
        const QRect covered = extent.Extent();
        // The extent counts from 0, left margin included: a right edge at 1249 means a width of
        // 1250. This has to happen before the painter begins, since the page may still be turned;
        // an empty form keeps the scale 1.
        const double scale = covered.isEmpty() ? 1 : FitToPage(*printer, covered.right() + 1, covered.bottom() + 1);
        job.ThrowIfStopAsked();
        QPainter painter;
        if (!painter.begin(printer))
            return false;
        CPainterSurface surface(painter);
        // The same heights as for measuring, otherwise the computed scale would not fit what is
        // painted.
        surface.SetFontHeights(g_nHeadFontSize, g_nBodyFontSize);
        surface.SetScale(scale);
        // 停止 while the pages are painted ends the job: the painter is closed as the stop
        // leaves, and the file printed into keeps what it held
        CStopCheckedSurface painted(surface, job);
        draw(painted);
        // A stop asked during the last drawing step still counts here, before the painter is
        // ended.
        job.ThrowIfStopAsked();
        return painter.end();
    });
    return printed;
}

} // namespace Forms

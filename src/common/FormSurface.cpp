/*
 * Draws, measures or records one and the same sequence of form calls, depending on which surface
 * the form is handed. The painter surface sends each call to a QPainter, the extent surface unites
 * the rectangles the calls would cover, and the recording surface appends one item per call. The
 * selected font and the two font heights sit in the base class, so a form has to set them on each
 * surface it is run against for the results to agree. Page ends differ too: the painter postpones
 * the new page, the recorder counts it, and the extent ignores it.
 */
#include "common/FormSurface.h"

#include "common/GridPrint.h"
#include "common/GridPrintAdapter.h"
#include "core/Gbk.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>

void CFormSurface::SetFontHeights(int head, int body)
{
    m_head = head;
    m_body = body;
}

// Small has the fixed height 20, whatever SetFontHeights was given. A head or body height of 0 or
// less falls back to 12 points at the surface's resolution: 600 dpi gives 600 * 12 / 72 = 100.
int CFormSurface::FontHeight(FormFont font) const
{
    const int h = font == FormFont::Head ? m_head : font == FormFont::Body ? m_body : 20;
    return h > 0 ? h : DefaultHeight(Dpi());
}

// ---- painter ---------------------------------------------------------------------------

CPainterSurface::CPainterSurface(QPainter& painter, int dpi)
    : m_painter(painter), m_dpi(dpi > 0 ? dpi : (painter.device() ? painter.device()->logicalDpiX() : 96))
{
}

// From here on Font() ignores the selected font and the heights, for drawing and for TextExtent
// alike, so measured and drawn texts still match.
void CPainterSurface::UseFixedFont(const QFont& font)
{
    m_bFixed = true;
    m_fixed = font;
}

QFont CPainterSurface::Font() const
{
    if (m_bFixed)
        return m_fixed;
    return PrintFont(FontHeight(m_font), m_font == FormFont::Head);
}

// The transform replaces the one the painter had and is not multiplied into it. A scale of 0 or
// less counts as 1.
void CPainterSurface::SetScale(double scale)
{
    m_scale = scale > 0 ? scale : 1;
    m_painter.setWorldTransform(QTransform::fromScale(m_scale, m_scale));
}

// EndPage just sets a flag, and the first thing drawn afterwards opens the page. A form that ends
// its last page therefore leaves no blank sheet behind it, and two EndPage calls in a row give one
// page break. On a device without pages, such as an image, drawing goes on over the same area.
void CPainterSurface::StartPendingPage()
{
    if (!m_bPending)
        return;
    m_bPending = false;
    if (auto* paged = dynamic_cast<QPagedPaintDevice*>(m_painter.device()))
        paged->newPage();
    // The scale is set again for the new page, so that each page is drawn at the same size.
    if (m_scale != 1)
        m_painter.setWorldTransform(QTransform::fromScale(m_scale, m_scale));
}

void CPainterSurface::Text(int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    // Reached by non-empty texts alone: an empty one must not open a page.
    StartPendingPage();
    const QFont f = Font();
    m_painter.setFont(f);
    const QFontMetrics fm(f, m_painter.device());
    // drawText takes the baseline, callers give the top of the line: y 100 with an ascent of 24
    // draws at 124.
    m_painter.drawText(QPoint(x, y + fm.ascent()), text);
}

void CPainterSurface::Line(int x1, int y1, int x2, int y2)
{
    StartPendingPage();
    m_painter.setPen(QPen(Qt::black, 1));
    m_painter.drawLine(x1, y1, x2, y2);
}

void CPainterSurface::Rectangle(const QRect& r)
{
    StartPendingPage();
    m_painter.setPen(QPen(Qt::black, 1));
    // Without this a brush left in the painter would fill the frame and cover what is already
    // drawn inside it.
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(r);
}

void CPainterSurface::Image(const QRect& r, const QImage& image)
{
    if (image.isNull())
        return;
    StartPendingPage();
    m_painter.drawImage(r, image);
}

QSize CPainterSurface::TextExtent(const QString& text) const
{
    const QFontMetrics fm(Font(), m_painter.device());
    return QSize(fm.horizontalAdvance(text), fm.height());
}

void CPainterSurface::EndPage()
{
    m_bPending = true;
}

void CPainterSurface::GridPage(const IGridPrintSource* grid, int firstRow, int endRow, const QString& title, int left, int top)
{
    if (!grid)
        return;
    StartPendingPage();
    // Saved after the page is started, so that restore brings back the scale set for this page
    // along with the pen, font and other painter state.
    m_painter.save();
    PrintGridPage(&m_painter, *grid, firstRow, endRow, title, left, top, QString(), QString(), false, QString());
    m_painter.restore();
}

// ---- extent ----------------------------------------------------------------------------

CExtentSurface::CExtentSurface(QPaintDevice* device, int dpi)
    : m_pDevice(device), m_dpi(dpi > 0 ? dpi : (device ? device->logicalDpiX() : 96))
{
}

QSize CExtentSurface::TextExtent(const QString& text) const
{
    // The same font choice as CPainterSurface makes without a fixed font; a different one here
    // would make the measured form differ from the printed one.
    const QFontMetrics fm(PrintFont(FontHeight(m_font), m_font == FormFont::Head), m_pDevice);
    return QSize(fm.horizontalAdvance(text), fm.height());
}

void CExtentSurface::Text(int x, int y, const QString& text)
{
    if (!text.isEmpty())
        m_extent |= QRect(QPoint(x, y), TextExtent(text));
}

void CExtentSurface::Line(int x1, int y1, int x2, int y2)
{
    // The corners are put in order first, so a line from x 110 to x 10 covers the same rectangle
    // as one from 10 to 110. Both ends count: that is 101 units wide, and a level line is 1 high.
    m_extent |= QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
}

void CExtentSurface::Rectangle(const QRect& r)
{
    m_extent |= r;
}

void CExtentSurface::Image(const QRect& r, const QImage& image)
{
    if (!image.isNull())
        m_extent |= r;
}

void CExtentSurface::GridPage(const IGridPrintSource* grid, int firstRow, int endRow, const QString& title, int left, int top)
{
    if (grid && m_pDevice)
        m_extent |= GridPageExtent(m_pDevice, *grid, firstRow, endRow, title, left, top);
}

// ---- recording -------------------------------------------------------------------------

void CRecordingSurface::Text(int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    Item i;
    i.kind = KText;
    i.page = m_nPage;
    i.x = x;
    i.y = y;
    i.text = text;
    i.font = m_font;
    m_items << i;
}

void CRecordingSurface::Line(int x1, int y1, int x2, int y2)
{
    Item i;
    i.kind = KLine;
    i.page = m_nPage;
    i.x = x1;
    i.y = y1;
    i.x2 = x2;
    i.y2 = y2;
    m_items << i;
}

void CRecordingSurface::Rectangle(const QRect& r)
{
    Item i;
    i.kind = KRect;
    i.page = m_nPage;
    i.x = r.left();
    i.y = r.top();
    // One past QRect::right(): a rectangle at 10, 20 of size 100 by 50 is recorded with x2 110 and
    // y2 70.
    i.x2 = r.left() + r.width();
    i.y2 = r.top() + r.height();
    m_items << i;
}

void CRecordingSurface::Image(const QRect& r, const QImage& image)
{
    if (image.isNull())
        return;
    Item i;
    i.kind = KImage;
    i.page = m_nPage;
    i.x = r.left();
    i.y = r.top();
    i.x2 = r.left() + r.width();
    i.y2 = r.top() + r.height();
    m_items << i;
}

QSize CRecordingSurface::TextExtent(const QString& text) const
{
    const int h = FontHeight(m_font);
    // Multiplied before it is halved, and the half is cut off: 3 bytes at height 25 give 75 / 2 =
    // 37.
    return QSize(Gbk::ByteLength(text) * h / 2, h);
}

void CRecordingSurface::GridPage(const IGridPrintSource*, int firstRow, int endRow, const QString& title, int left, int top)
{
    Item i;
    i.kind = KGrid;
    i.page = m_nPage;
    i.x = left;
    i.y = top;
    // For a grid item x2 and y2 hold the row range, not a corner. The grid pointer is not looked
    // at, so a null grid is recorded too.
    i.x2 = firstRow;
    i.y2 = endRow;
    i.text = title;
    m_items << i;
}

const CRecordingSurface::Item* CRecordingSurface::Find(const QString& text, bool prefix) const
{
    // The pointer returned leads into m_items, so use it before anything more is recorded: growing
    // the vector may move the items.
    for (const Item& i : m_items)
        if (i.kind == KText && (prefix ? i.text.startsWith(text) : i.text == text))
            return &i;
    return nullptr;
}

QStringList CRecordingSurface::Texts() const
{
    QStringList out;
    for (const Item& i : m_items)
        if (i.kind == KText)
            out << i.text;
    return out;
}

bool CRecordingSurface::HasLine(int x1, int y1, int x2, int y2) const
{
    // The direction counts: a line recorded from 0 to 100 is not found when asked for from 100 to
    // 0.
    for (const Item& i : m_items)
        if (i.kind == KLine && i.x == x1 && i.y == y1 && i.x2 == x2 && i.y2 == y2)
            return true;
    return false;
}

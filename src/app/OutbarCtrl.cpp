/*
 * Draws and runs an outlook-style bar: folder buttons at the top and bottom, the open folder's
 * items between them, scroll arrows, hover and drag marks, and an in-place editor for captions.
 * Folders, items, selection and scroll position live in m_model; the widget works out its
 * rectangles from them on demand, and painting and hit testing share these methods. A mouse press
 * is recorded in m_press, which moves, timers and the release then read. PaintBar decides which
 * scroll arrows exist, and HitTestBar relies on that result until the next paint. During a folder
 * slide m_geom overrides the open folder and scroll position, so other states can be drawn without
 * touching the model. Model events leave through SendEvent as a Qt signal.
 */
#include "app/OutbarCtrl.h"

#include "app/HanFont.h"
#include "app/PopupMenu.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>

namespace {

// A rectangle from its edges, right and bottom exclusive.
QRect Rc(int l, int t, int r, int b) { return QRect(l, t, std::max(0, r - l), std::max(0, b - t)); }
// Exclusive right edge: for x 0 and width 100 this gives 100, while QRect::right() gives 99. The
// layout code adds and subtracts edges on the exclusive form, so the two must not be mixed.
int Right(const QRect& r) { return r.x() + r.width(); }
int Bottom(const QRect& r) { return r.y() + r.height(); }

// A 3-D frame along the inside of r: one colour on top and left, the other bottom and right.
void DrawInnerFrame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    // An empty rectangle has no inside; the lines below would land outside it.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // drawLine includes both end points, so the last column of a 10 pixel wide frame at x 0 is 9.
    const int l = r.x(), t = r.y(), rr = Right(r) - 1, b = Bottom(r) - 1;
    p.setPen(topLeft);
    p.drawLine(l, t, rr, t);
    p.drawLine(l, t, l, b);
    // Drawn second, so this colour takes the two shared corners, top right and bottom left.
    p.setPen(bottomRight);
    p.drawLine(l, b, rr, b);
    p.drawLine(rr, t, rr, b);
}

// the desktop's font, its Chinese characters in their mainland forms
QFont GuiFont() { return WithSimplifiedHan(QApplication::font()); }

// A numbered, coloured tile of size × size pixels for use where the style supplies no fitting
// picture. The number shown is index + 1.
QPixmap GeneratedIcon(int size, int index)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Steps of 47 degrees keep neighbouring tiles apart in hue, and the remainder keeps the value
    // below 360: index 7 gives 329, index 8 gives 376 and so 16.
    const QColor c = QColor::fromHsv((index * 47) % 360, 160, 220);
    p.setBrush(c);
    p.setPen(c.darker(160));
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    p.setPen(Qt::white);
    QFont f = GuiFont();
    f.setPixelSize(std::max(8, size / 2));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::number(index + 1));
    return pm;
}

} // namespace

// =======================================================================================
// COutBarLabelEdit

COutBarLabelEdit::COutBarLabelEdit(CGfxOutBarCtrl* bar, int kind, int index, bool singleLine, const QRect& rect,
                                   const QString& text, bool centred)
    : QTextEdit(bar), m_bar(bar), m_nKind(kind), m_nIndex(index), m_bSingleLine(singleLine)
{
    setFont(GuiFont());
    setAcceptRichText(false);
    // Tab moves the focus on instead of entering a tab character, and losing the focus ends the
    // edit with its text taken.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(singleLine ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    document()->setDocumentMargin(1);
    setPlainText(text);
    // The alignment is merged into the blocks that exist now, so this has to follow setPlainText.
    if (centred) {
        QTextCursor c(document());
        c.select(QTextCursor::Document);
        QTextBlockFormat f;
        f.setAlignment(Qt::AlignHCenter);
        c.mergeBlockFormat(f);
    }
    setGeometry(rect);
    selectAll();
    show();
    // Besides directing the keys here, having the focus is what lets a later click elsewhere end
    // the edit through focusOutEvent.
    setFocus(Qt::OtherFocusReason);
}

// Return and Enter take the text, so neither can type a line break, and Escape drops it. After
// other keys an item's box is fitted to its text, while a folder's box keeps the size of its
// button.
void COutBarLabelEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Finish(false);
        return;
    case Qt::Key_Escape:
        Finish(true);
        return;
    default:
        break;
    }
    QTextEdit::keyPressEvent(event);
    if (m_nKind == KindItem)
        Grow();
}

// Leaving the box counts as accepting the text, the same as Return.
void COutBarLabelEdit::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    Finish(false);
}

// Fits the box to the text after a key. A single-line box follows the text width up to the bar's
// right edge. A wrapping box first widens to hold the text on one line, and gains height only when
// it cannot or need not widen; one call changes either the width or the height.
void COutBarLabelEdit::Grow()
{
    if (!m_bar)
        return;
    const QFontMetrics fm(font());
    const QRect bar = m_bar->rect();
    QRect r = geometry();
    // What the box needs around its text: frame and document margin on both sides plus 2 spare
    // pixels. A frame and a margin of 1 pixel each give 2 + 2 + 2 = 6.
    const int frame = 2 * frameWidth() + 2 * int(document()->documentMargin()) + 2;
    const QString text = toPlainText();
    if (m_bSingleLine) {
        const int width = fm.horizontalAdvance(text) + frame;
        r.setRight(std::min(r.left() + width, bar.right() - 1));
    } else {
        // The height of 10000 is only a bound for the measurement; the width is kept at 1 or more
        // for a box narrower than its own frame.
        const QRect wrapped = fm.boundingRect(QRect(0, 0, std::max(1, r.width() - frame), 10000),
                                              Qt::AlignHCenter | Qt::TextWordWrap, text);
        const QRect oneLine = fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, text);
        if (oneLine.width() + frame > r.width() && r.right() < bar.right()) {
            r.setRight(std::min(r.left() + oneLine.width() + frame, bar.right()));
        } else if (wrapped.height() + frame > r.height()) {
            const int height = wrapped.height() + frame;
            if (r.bottom() + height >= bar.bottom())
                r.setBottom(bar.bottom());
            else
                r.setBottom(r.top() + height);
        }
    }
    setGeometry(r);
}

// Ends the edit once and hands the text to the bar unless it was cancelled. An empty text counts
// as cancelled, so a caption cannot be renamed to nothing here.
void COutBarLabelEdit::Finish(bool cancelled)
{
    if (m_bFinished)
        return;
    // Must be set before hide(): hiding the focused box sends it a focus-out event, which calls
    // Finish(false) again. Without the flag an edit left with Escape would still store its text,
    // and an accepted one would be stored twice.
    m_bFinished = true;
    const QString text = toPlainText();
    hide();
    if (!cancelled && !text.isEmpty() && m_bar)
        m_bar->OnLabelEditDone(m_nKind, m_nIndex, text);
    // Finish runs inside this object's own key and focus handlers, so the deletion waits until
    // control is back in the event loop.
    deleteLater();
}

// =======================================================================================
// CGfxOutBarCtrl

CGfxOutBarCtrl::CGfxOutBarCtrl(QWidget* parent) : QWidget(parent)
{
    // The desktop colour fills the item area and outlines the folders; captions in the
    // window colour; folder faces in the button colours.
    m_crBackground = QColor(58, 110, 165);
    m_crEdge = m_crBackground;
    m_crText = QColor(255, 255, 255);
    const QPalette pal = QApplication::palette();
    m_crFace = pal.color(QPalette::Button);
    m_crHighlight = pal.color(QPalette::Light);
    m_crDarkShadow = pal.color(QPalette::Shadow);
    setFont(GuiFont()); // what the folders and captions are drawn with
    // Qt no longer clears the widget before a paint, so paintEvent has to cover the whole of it.
    // PaintBar does so by filling the full rectangle first, and a slide by drawing a picture as
    // large as the bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events would arrive only while a button is held, and the hover marks
    // would not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // The bar opens its own menu from the right-button press in mousePressEvent, so Qt is told not
    // to produce a context menu or pass the request to the parent.
    setContextMenuPolicy(Qt::PreventContextMenu);
    m_model.SetEventSink([this](int code, int param, OutBarEventInfo* info) { return SendEvent(code, param, info); });
}

CGfxOutBarCtrl::~CGfxOutBarCtrl()
{
    // The sink captures this, and m_model is destroyed only after this body has run. Clearing it
    // keeps a late model event from emitting a signal on a half-destroyed widget.
    m_model.SetEventSink({});
}

// Passes a model event to the owner and returns the owner's answer. Renames and item moves start
// with answer 1, other events with 0, so a receiver that leaves the answer alone gets these
// defaults. The answer is a local variable passed by pointer, so receivers have to be connected
// directly: a queued slot would run after it is gone.
long CGfxOutBarCtrl::SendEvent(int code, int param, OutBarEventInfo* info)
{
    long answer = (code == OBE_ITEMRENAMED || code == OBE_FOLDERRENAMED || code == OBE_ITEMMOVE) ? 1 : 0;
    emit OutBarEvent(code, param, info, &answer);
    return answer;
}

bool CGfxOutBarCtrl::CreateBar(unsigned flags)
{
    m_model.SetFlags(flags);
    return true;
}

int CGfxOutBarCtrl::AppendFolder(const QString& name, std::intptr_t data)
{
    const int index = m_model.AppendFolder(name, data);
    update();
    return index;
}

int CGfxOutBarCtrl::InsertFolderItem(int folder, int position, const QString& text, int image, std::intptr_t data)
{
    const int index = m_model.InsertFolderItem(folder, position, text, image, data);
    update();
    return index;
}

// Replaces the small (kind 1) or large (kind 2) pictures and returns the list used before. Another
// kind changes nothing and returns an empty list. The attached flag is kept apart from the list
// because PaintItem draws captions only once a list was attached, and an empty one counts.
QList<QPixmap> CGfxOutBarCtrl::AttachImageList(const QList<QPixmap>& list, int kind)
{
    QList<QPixmap> previous;
    if (kind == 1) {
        previous = m_imlSmall;
        m_imlSmall = list;
        m_bSmallAttached = true;
    } else if (kind == 2) {
        previous = m_imlLarge;
        m_imlLarge = list;
        m_bLargeAttached = true;
    }
    update();
    return previous;
}

void CGfxOutBarCtrl::SetSelectionAnimation(int periodMs)
{
    m_model.SetAnimationPeriod(periodMs);
    // The old timer goes first, otherwise two would tick side by side. An id of 0 means no timer,
    // and a period of 0 or less leaves it that way.
    if (m_nAnimTimer) {
        killTimer(m_nAnimTimer);
        m_nAnimTimer = 0;
    }
    if (periodMs > 0)
        m_nAnimTimer = startTimer(periodMs);
}

QString CGfxOutBarCtrl::GetFolderItemText(int item) const
{
    return m_model.GetFolderItemText(item);
}

void CGfxOutBarCtrl::SetSmallIcons(bool on)
{
    if (m_model.SetSmallIcons(on))
        update();
}

void CGfxOutBarCtrl::DeleteFolder(int folder)
{
    if (m_model.DeleteFolder(folder)) {
        // Hover marks are stored as positions; after the removal the same number may mean another
        // folder or item.
        m_nHoverFolder = m_nHoverItem = -1;
        update();
    }
}

void CGfxOutBarCtrl::DeleteItem(int item)
{
    if (m_model.DeleteItem(item)) {
        m_nHoverItem = -1;
        m_nIconShiftItem = -1;
        update();
    }
}

void CGfxOutBarCtrl::SelectFolder(int folder)
{
    // The slide has to run before the model switches, because SlideFolders takes the old folder's
    // scroll position from the model. A negative delay turns the slide off, while 0 slides without
    // pauses.
    if (folder != m_model.OpenFolder() && (m_model.Flags() & OBF_SLIDEFOLDERS) && m_nSlideDelay >= 0)
        SlideFolders(m_model.OpenFolder(), folder);
    // Both indexes belong to the folder being left and would mark an unrelated item in the new
    // one.
    m_nHoverItem = -1;
    m_nIconShiftItem = -1;
    m_model.SelectFolder(folder);
    update();
}

// ---- Geometry -----------------------------------------------------------------------

int CGfxOutBarCtrl::GeomOpen() const
{
    const int n = m_model.FolderCount();
    const int open = m_geom.active ? m_geom.open : m_model.OpenFolder();
    // Without folders the upper limit would be -1, below the lower one, which std::clamp does not
    // permit; 0 is returned instead.
    return n > 0 ? std::clamp(open, 0, n - 1) : 0;
}

int CGfxOutBarCtrl::GeomFirst() const
{
    return m_geom.active ? m_geom.first : m_model.FirstVisible();
}

// The item at this position in the folder being measured, which during a slide picture is the
// m_geom folder and not the open one. Returns null when the folder or the position does not exist,
// and callers have to allow for that.
const COutBarItem* CGfxOutBarCtrl::GeomItem(int item) const
{
    const COutBarFolder* f = m_model.Folder(m_geom.active ? m_geom.open : m_model.OpenFolder());
    if (!f || item < 0 || item >= int(f->items.size()))
        return nullptr;
    return f->items[size_t(item)].get();
}

int CGfxOutBarCtrl::GeomCount() const
{
    return m_model.ItemCount(m_geom.active ? m_geom.open : m_model.OpenFolder());
}

// Folders up to and including the open one are stacked from the top, the rest from the bottom.
// Were kFolderHeight 20, with a bar 300 high, 4 folders and folder 1 open, the rows would be -1 to
// 19, 19 to 39, 260 to 280 and 280 to 300. The upper stack sits one pixel high, so the first
// button's top line falls outside the widget.
QRect CGfxOutBarCtrl::FolderRect(int n) const
{
    const QRect c = rect();
    const int N = m_model.FolderCount(), S = GeomOpen(), H = kFolderHeight;
    if (n <= S)
        return Rc(c.left(), c.top() + H * n - 1, Right(c), c.top() + H * (n + 1) - 1);
    return Rc(c.left(), Bottom(c) - H * (N - n), Right(c), Bottom(c) - H * (N - n - 1));
}

// The space between the two stacks, or the whole bar when there are no folders. In the example at
// FolderRect it runs from 39 to 260. When the buttons leave no room, Rc turns the negative height
// into 0.
QRect CGfxOutBarCtrl::ItemAreaRect() const
{
    const QRect c = rect();
    const int N = m_model.FolderCount();
    if (N == 0)
        return c;
    const int S = GeomOpen(), H = kFolderHeight;
    return Rc(c.left(), c.top() + H * (S + 1) - 1, Right(c), Bottom(c) - H * (N - S - 1));
}

const QList<QPixmap>& CGfxOutBarCtrl::CurrentImages() const
{
    return m_model.HasSmallIcons() ? m_imlSmall : m_imlLarge;
}

bool CGfxOutBarCtrl::CurrentImagesAttached() const
{
    return m_model.HasSmallIcons() ? m_bSmallAttached : m_bLargeAttached;
}

// Size 0 × 0 stands for an item without a usable picture, and PaintItem tests the width before it
// indexes the list. The size is in device-independent pixels: a 64 pixel picture with a ratio of 2
// counts as 32.
QSize CGfxOutBarCtrl::IconSize(int item) const
{
    const COutBarItem* it = GeomItem(item);
    const QList<QPixmap>& images = CurrentImages();
    if (!it || it->image < 0 || it->image >= images.size())
        return QSize(0, 0);
    return images[it->image].deviceIndependentSize().toSize();
}

// Small-icon captions stay on one line at their full width, while large-icon captions wrap to the
// width of the item area. An empty caption still has the height of one line, so its cell does not
// collapse.
QSize CGfxOutBarCtrl::CaptionSize(int item) const
{
    const COutBarItem* it = GeomItem(item);
    const QFontMetrics fm(GuiFont());
    const QString text = it ? it->text : QString();
    if (m_model.HasSmallIcons())
        return QSize(fm.horizontalAdvance(text), fm.height());
    if (text.isEmpty())
        return QSize(0, fm.height());
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, ItemAreaRect().width()), 100000),
                                    Qt::AlignHCenter | Qt::TextWordWrap, text);
    return r.size();
}

// With small icons the picture and caption share a row, so widths add up and the taller one gives
// the height. With large icons they are stacked: a 32 pixel picture over a 15 pixel caption makes
// 55 plus kLargeIconGap, the 8 being extra room.
QSize CGfxOutBarCtrl::ItemCellSize(int item) const
{
    const QSize icon = IconSize(item), caption = CaptionSize(item);
    if (m_model.HasSmallIcons())
        return QSize(icon.width() + kSmallIconGap + caption.width(), std::max(icon.height(), caption.height()));
    return QSize(std::max(icon.width(), caption.width()), icon.height() + kLargeIconGap + 8 + caption.height());
}

int CGfxOutBarCtrl::Spacing() const
{
    return m_model.HasSmallIcons() ? kSmallSpacing : kLargeSpacing;
}

// Top of the item as if the list were not scrolled, found by adding up the cells before it, since
// wrapped captions make their heights differ. With the area at 39, a spacing of 10 and cells of 55
// and 70, item 2 starts at 39 + 65 + 80 = 184. Callers subtract ScrollOffset.
int CGfxOutBarCtrl::ItemTop(int item) const
{
    int y = ItemAreaRect().top();
    for (int j = 0; j < item; ++j)
        y += ItemCellSize(j).height() + Spacing();
    return y;
}

// Distance the list is shifted up so that the first visible item meets the top of the area. If
// that is item 2 in the example at ItemTop, it is 184 - 39 = 145.
int CGfxOutBarCtrl::ScrollOffset() const
{
    return ItemTop(GeomFirst()) - ItemAreaRect().top();
}

QRect CGfxOutBarCtrl::ItemCellRect(int item) const
{
    const QRect area = ItemAreaRect();
    const QSize cell = ItemCellSize(item);
    const int y = ItemTop(item), off = ScrollOffset();
    if (m_model.HasSmallIcons())
        return Rc(area.left() + kLeftMargin, y - off + kTopMargin, area.left() + cell.width(),
                  y + cell.height() - off + kTopMargin);
    // A large-icon cell takes the full width of the area, so that PaintItem can centre picture and
    // caption in it.
    return Rc(area.left(), y - off + kTopMargin, Right(area), y + cell.height() - off + kTopMargin);
}

// The icon's rectangle for hit testing, the selection and hover frames and the animation's
// repaint. The picture itself is placed by PaintItem from the cell rectangle, so a change to the
// offsets has to be made in both places.
QRect CGfxOutBarCtrl::ItemIconRect(int item) const
{
    const QRect area = ItemAreaRect();
    const QSize icon = IconSize(item);
    const int y = ItemTop(item) + Spacing(), off = ScrollOffset();
    if (m_model.HasSmallIcons())
        return Rc(area.left() + 7, y - 5 - off, area.left() + 7 + icon.width(), y - 5 + icon.height() - off);
    const int x = area.left() + (area.width() - icon.width()) / 2;
    return Rc(x, y - off - 3, x + icon.width(), y + icon.height() - off - 2);
}

// The caption's rectangle for hit testing and for placing the rename box. PaintItem positions the
// text separately from the cell rectangle, so the two have to be kept in step.
QRect CGfxOutBarCtrl::ItemLabelRect(int item) const
{
    const QRect area = ItemAreaRect();
    const QSize cell = ItemCellSize(item);
    const int y = ItemTop(item) + Spacing(), off = ScrollOffset();
    if (m_model.HasSmallIcons())
        return Rc(area.left() + 7, y - off, area.left() + 7 + cell.width(), y + cell.height() - off);
    const int left = area.left() + (area.width() - cell.width()) / 2;
    const int bottom = y + cell.height() - off - 10;
    return Rc(left, bottom - CaptionSize(item).height(), left + cell.width(), bottom);
}

// The last item, counted from the first visible one, that fits wholly into the area. When not even
// the first fits, or there are no items, the result is one less than the first visible index,
// which PaintBar can still compare with the item count.
int CGfxOutBarCtrl::LastVisibleItem() const
{
    const QRect area = ItemAreaRect();
    const int first = GeomFirst(), count = GeomCount();
    int last = first - 1;
    for (int i = first; i < count; ++i) {
        if (Bottom(ItemCellRect(i)) > Bottom(area))
            break;
        last = i;
    }
    return last;
}

int CGfxOutBarCtrl::ArrowSide() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

QRect CGfxOutBarCtrl::UpArrowRect() const
{
    const QRect area = ItemAreaRect();
    const int s = ArrowSide();
    return Rc(Right(area) - 5 - s, area.top() + 5, Right(area) - 5, area.top() + 5 + s);
}

QRect CGfxOutBarCtrl::DownArrowRect() const
{
    const QRect area = ItemAreaRect();
    const int s = ArrowSide();
    return Rc(Right(area) - 5 - s, Bottom(area) - 5 - s, Right(area) - 5, Bottom(area) - 5);
}

// Scrolling down ends as soon as the last item is wholly inside the area, even if items above it
// are still in view.
bool CGfxOutBarCtrl::CanScrollDown() const
{
    const int count = GeomCount();
    return count > 0 && Bottom(ItemCellRect(count - 1)) > Bottom(ItemAreaRect());
}

// Finds what lies under a point and sets index for folders and items; it stays -1 for arrows and
// empty space. Arrows are tested first because they lie over the items, and only if the last paint
// showed them.
int CGfxOutBarCtrl::HitTestBar(const QPoint& point, int& index) const
{
    index = -1;
    if (m_bUpArrow && UpArrowRect().contains(point))
        return OBHT_UPARROW;
    if (m_bDownArrow && DownArrowRect().contains(point))
        return OBHT_DOWNARROW;
    for (int f = 0; f < m_model.FolderCount(); ++f) {
        if (FolderRect(f).contains(point)) {
            index = f;
            return OBHT_FOLDER;
        }
    }
    const QRect area = ItemAreaRect();
    for (int i = GeomFirst(); i < GeomCount(); ++i) {
        if (m_model.HasSmallIcons()) {
            const QRect cell = ItemCellRect(i);
            if (cell.top() > Bottom(area))
                break;
            if (cell.contains(point)) {
                index = i;
                return OBHT_ITEM;
            }
        } else {
            // With large icons only the picture and the caption react; the blank parts of the cell
            // beside them count as nowhere.
            const QRect icon = ItemIconRect(i);
            if (icon.top() > Bottom(area))
                break;
            QRect label = ItemLabelRect(i);
            // Extends the caption's zone upwards by 3 pixels, towards the picture above it.
            label.setTop(label.top() - 3);
            if (icon.contains(point) || label.contains(point)) {
                index = i;
                return OBHT_ITEM;
            }
        }
    }
    return OBHT_NOWHERE;
}

// Where a dragged item would go: the index of the item under the point, the item count for the
// blank area below the last item, or -1 for no valid place. With 5 items the result is 0 to 4 over
// an item and 5 below them.
int CGfxOutBarCtrl::DropTargetAt(const QPoint& point) const
{
    int index = -1;
    if (HitTestBar(point, index) == OBHT_ITEM)
        return index;
    const int count = m_model.ItemCount();
    const QRect area = ItemAreaRect();
    if (count > 0 && area.contains(point) && point.y() >= Bottom(ItemCellRect(count - 1)))
        return count;
    return -1;
}

// The one-pixel line that shows the drop position. kind tells PaintDropMark where the wedges at
// its ends go: 0 below the line (before the first item), 1 on both sides (between items), 2 above
// it (after the last).
QRect CGfxOutBarCtrl::DropMarkRect(int target, int& kind) const
{
    const QRect area = ItemAreaRect();
    const int left = area.left() + 2, right = Right(area) - 2;
    int top;
    if (target == 0) {
        kind = 0;
        top = ItemCellRect(0).top() - 2;
    } else if (target < m_model.ItemCount()) {
        kind = 1;
        top = ItemCellRect(target).top() - (m_model.HasSmallIcons() ? 5 : 13);
    } else {
        kind = 2;
        top = Bottom(ItemCellRect(m_model.ItemCount() - 1)) + 6;
    }
    return Rc(left, top, right, top + 1);
}

// ---- Painting -----------------------------------------------------------------------

void CGfxOutBarCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // During a slide the still picture is drawn whole and the moving one over it from m_nSlideEdge
    // down. The clip ends above the buttons further down, which therefore stay in view while the
    // picture passes.
    if (m_bSliding) {
        p.drawPixmap(0, 0, m_slideBase);
        p.setClipRect(Rc(0, m_nSlideEdge, width(), m_nSlideClipBottom));
        p.drawPixmap(ItemAreaRect().left(), m_nSlideEdge, m_slideMoving);
        return;
    }
    PaintBar(p);
    PaintHover(p);
    PaintDropMark(p);
}

void CGfxOutBarCtrl::PaintBar(QPainter& p)
{
    const QRect area = ItemAreaRect();
    // Outside the folders and the item area (a bar without folders) stays background too.
    p.fillRect(rect(), m_crBackground);
    // The pressed look is left out while m_geom is active, so a slide picture shows the buttons at
    // rest.
    for (int f = 0; f < m_model.FolderCount(); ++f)
        PaintFolder(p, f, m_press == Press::Folder && m_nPressIndex == f && m_bPressShown && !m_geom.active);
    if (m_model.FolderCount() == 0)
        return;

    const int first = GeomFirst(), last = LastVisibleItem();
    QRegion itemRegion(area);
    // Decides which arrows exist for the live bar; HitTestBar reads these flags later. Drawing a
    // slide picture must not change them, since it measures another folder or scroll position.
    if (!m_geom.active) {
        m_bUpArrow = first > 0;
        m_bDownArrow = last < GeomCount() - 1;
    }
    const bool showUp = !m_geom.active && m_bUpArrow;
    const bool showDown = !m_geom.active && m_bDownArrow;
    if (showUp)
        itemRegion -= UpArrowRect();
    if (showDown)
        itemRegion -= DownArrowRect();

    // The clip must be undone before the arrows are painted: their rectangles were cut out of this
    // region, so under it they would not appear at all.
    p.save();
    p.setClipRegion(itemRegion);
    PaintItemArea(p, area);
    p.restore();
    if (showUp)
        PaintArrow(p, UpArrowRect(), true, m_bUpPressed);
    if (showDown)
        PaintArrow(p, DownArrowRect(), false, m_bDownPressed);
}

// Draws one folder button. The pressed form swaps the light and dark sides, adds a second inner
// frame and moves the name one pixel right and down.
void CGfxOutBarCtrl::PaintFolder(QPainter& p, int folder, bool pressed)
{
    const QRect r = FolderRect(folder);
    const int l = r.left(), t = r.top(), rr = Right(r), b = Bottom(r);
    p.save();
    if (!pressed) {
        p.setPen(m_crEdge);
        p.drawLine(l, t, rr - 1, t);
        const QRect body = Rc(l, t + 1, rr, b);
        DrawInnerFrame(p, body, m_crHighlight, m_crEdge);
        p.fillRect(body.adjusted(1, 1, -1, -1), m_crFace);
    } else {
        p.setPen(m_crEdge);
        p.drawLine(l + 1, t, rr - 1, t);
        const QRect body = Rc(l, t + 1, rr, b);
        DrawInnerFrame(p, body, m_crDarkShadow, m_crHighlight);
        DrawInnerFrame(p, body.adjusted(1, 1, -1, -1), m_crEdge, m_crFace);
        p.fillRect(body.adjusted(2, 2, -2, -2), m_crFace);
    }
    p.setFont(GuiFont());
    p.setPen(QApplication::palette().color(QPalette::ButtonText));
    p.drawText(Rc(l, t + 1, rr, b).translated(pressed ? 1 : 0, pressed ? 1 : 0),
               Qt::AlignCenter | Qt::TextSingleLine, m_model.GetFolderName(folder));
    p.restore();
}

void CGfxOutBarCtrl::PaintItemArea(QPainter& p, const QRect& area)
{
    p.fillRect(area, m_crBackground);
    for (int i = GeomFirst(); i < GeomCount(); ++i) {
        // Tops only increase from item to item, so the first one starting below the area ends the
        // loop.
        if (ItemCellRect(i).top() > Bottom(area))
            break;
        QPoint shift;
        // The animation offset belongs to the live bar only; slide pictures show the icon in its
        // resting place.
        if (!m_geom.active && i == m_nIconShiftItem)
            shift = m_iconShift;
        PaintItem(p, i, shift);
    }
}

void CGfxOutBarCtrl::PaintItem(QPainter& p, int item, const QPoint& iconShift)
{
    const COutBarItem* it = GeomItem(item);
    if (!it)
        return;
    const QRect cell = ItemCellRect(item);
    const QSize icon = IconSize(item);
    const QList<QPixmap>& images = CurrentImages();
    p.save();
    p.setFont(GuiFont());
    p.setPen(m_crText);
    // Captions wait for a picture list of the current icon size to be attached. Until then items
    // are drawn without text, although layout and hit testing already count them.
    const bool captions = CurrentImagesAttached();
    if (m_model.HasSmallIcons()) {
        // The width is 0 when the image index is out of range, so this test also guards the list
        // access.
        if (icon.width() > 0)
            p.drawPixmap(QPoint(cell.left() + 2, cell.top() + (cell.height() - icon.height()) / 2) + iconShift,
                         images[it->image]);
        if (captions) {
            // Drawing text at a point places its baseline there, so the font's ascent is added to
            // bring the top of the text to the top of the cell.
            const QFontMetrics fm(GuiFont());
            p.drawText(QPoint(cell.left() + icon.width() + kSmallIconGap, cell.top() + fm.ascent()), it->text);
        }
    } else {
        if (icon.width() > 0)
            p.drawPixmap(QPoint(cell.left() + (cell.width() - icon.width()) / 2, cell.top()) + iconShift,
                         images[it->image]);
        // The rectangle reaches 100 pixels below the cell, so that a caption which wraps to more
        // lines than measured is not cut there.
        if (captions)
            p.drawText(Rc(cell.left(), cell.top() + icon.height() + kLargeIconGap, Right(cell), Bottom(cell) + 100),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, it->text);
    }
    if ((m_model.Flags() & OBF_SELECTIONFRAME) && !m_geom.active && item == m_model.SelectedItem())
        DrawInnerFrame(p, ItemIconRect(item).adjusted(-1, -1, 1, 1), m_crDarkShadow, m_crFace);
    p.restore();
}

// Face and frame are drawn by hand, and only the arrow itself comes from the style. It is inset by
// 3 pixels and moves one pixel right and down while pressed, like a folder's name.
void CGfxOutBarCtrl::PaintArrow(QPainter& p, const QRect& r, bool up, bool pressed)
{
    QStyleOption opt;
    opt.initFrom(this);
    opt.rect = r;
    opt.state = QStyle::State_Enabled | (pressed ? QStyle::State_Sunken : QStyle::State_Raised);
    p.fillRect(r, m_crFace);
    if (pressed)
        DrawInnerFrame(p, r, m_crDarkShadow, m_crHighlight);
    else
        DrawInnerFrame(p, r, m_crHighlight, m_crDarkShadow);
    opt.rect = r.adjusted(3, 3, -3, -3).translated(pressed ? 1 : 0, pressed ? 1 : 0);
    opt.palette.setColor(QPalette::ButtonText, Qt::black);
    style()->drawPrimitive(up ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &opt, &p, this);
}

void CGfxOutBarCtrl::PaintHover(QPainter& p)
{
    if (m_nHoverFolder >= 0 && m_nHoverFolder < m_model.FolderCount()) {
        const QRect r = FolderRect(m_nHoverFolder);
        const int l = r.left(), rr = Right(r) - 1, b = Bottom(r) - 1, t = r.top() + 1;
        p.setPen(m_crDarkShadow);
        p.drawLine(l, b, rr, b);
        p.drawLine(rr, b, rr, t);
        p.setPen(m_crEdge);
        p.drawLine(l + 1, b - 1, rr - 1, b - 1);
        p.drawLine(rr - 1, b - 1, rr - 1, t + 1);
    }
    const int item = m_nHoverItem;
    if (item < 0 || !m_model.Item(item))
        return;
    const bool animated = m_model.AnimationPeriod() > 0 || (m_model.Flags() & OBF_SELECTIONFRAME);
    // A selected item that is animated or framed already stands out and gets no raised frame; the
    // sunken one still shows while it is pressed.
    if (item == m_model.SelectedItem() && animated && !m_bHoverPressed)
        return;
    p.save();
    // The frame reaches one pixel beyond the icon's rectangle and could otherwise run over a
    // folder button when the item is only partly visible.
    p.setClipRect(ItemAreaRect());
    const QRect frame = ItemIconRect(item).adjusted(-1, -1, 1, 1);
    if (m_bHoverPressed)
        DrawInnerFrame(p, frame, m_crDarkShadow, m_crFace);
    else
        DrawInnerFrame(p, frame, m_crFace, m_crDarkShadow);
    p.restore();
}

void CGfxOutBarCtrl::PaintDropMark(QPainter& p)
{
    if (m_nDropTarget < 0 || !m_bDragging)
        return;
    int kind = 0;
    const QRect r = DropMarkRect(m_nDropTarget, kind);
    const int l = r.left(), rr = Right(r) - 1, t = r.top();
    p.save();
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(l, t, rr, t);
    // Row lengths of the wedges at both ends of the line; they shrink by 2 pixels with every row
    // away from it.
    static const int leftLen[4] = {7, 5, 3, 1};
    static const int rightLen[4] = {6, 4, 2, 0};
    for (int row = 0; row < 4; ++row) {
        auto marks = [&](int y) {
            p.drawLine(l, y, l + leftLen[row] - 1, y);
            // Length 0 needs the test, because drawLine from rr - 1 to rr would still set two
            // pixels.
            if (rightLen[row] > 0)
                p.drawLine(rr - 1, y, rr - rightLen[row], y);
        };
        if (kind == 0 || kind == 1)
            marks(t + 1 + row);
        if (kind == 1 || kind == 2)
            marks(t - 1 - row);
    }
    p.restore();
}

// ---- Folder slide -------------------------------------------------------------------

QPixmap CGfxOutBarCtrl::RenderState(int open, int firstVisible)
{
    QPixmap pm(size());
    pm.fill(m_crBackground);
    // The override makes the geometry methods answer for the given folder and scroll position, so
    // the model stays unchanged and sends no events. It has to be put back before returning, or
    // later painting and hit tests would use the wrong folder.
    const GeomOverride saved = m_geom;
    m_geom = {true, open, firstVisible};
    QPainter p(&pm);
    PaintBar(p);
    p.end();
    m_geom = saved;
    return pm;
}

// A picture of one folder's button with its items directly below, which SlideFolders moves as a
// unit. It uses the same temporary override as RenderState.
QPixmap CGfxOutBarCtrl::RenderFolderPicture(int folder, int firstVisible)
{
    const GeomOverride saved = m_geom;
    m_geom = {true, folder, firstVisible};
    const QRect area = ItemAreaRect();
    const QRect button = FolderRect(folder);
    QPixmap pm(std::max(1, area.width()), std::max(1, area.height() + 2 * kFolderHeight));
    pm.fill(m_crBackground);
    QPainter p(&pm);
    // the button at the top, the items right below it
    p.translate(-area.left(), -button.top());
    PaintFolder(p, folder, false);
    // Translations add up. With kFolderHeight 20, the button at 19 and the area at 39, the first
    // shift of -19 puts the button at 0, and this one adds 19 + 20 - 39 = 0, so the items start at
    // 20, right under the button.
    p.translate(0, button.top() + kFolderHeight - area.top());
    p.setClipRect(area);
    PaintItemArea(p, area);
    p.end();
    m_geom = saved;
    return pm;
}

// Plays the move between two folders before the model changes. It draws nothing new when the bar
// is hidden, an index is out of range or both folders are the same.
void CGfxOutBarCtrl::SlideFolders(int from, int to)
{
    const int n = m_model.FolderCount();
    if (!isVisible() || from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    const QRect c = rect();
    const int H = kFolderHeight;
    int start, end, step;
    if (to > from) {
        // the new folder's button rises from its place at the bottom, its items below it
        m_slideBase = RenderState(from, m_model.FirstVisible());
        m_slideMoving = RenderFolderPicture(to, 0);
        // With the bar 300 high, kFolderHeight 20, 4 folders and a change from 1 to 2, the edge
        // runs from 260 towards 39 in steps of -20. That gives 12 frames, the last at 40, and the
        // clip ends at 280, where folder 3 begins.
        start = Bottom(c) - H * (n - to);
        end = c.top() + H * to - 1;
        step = -H;
        m_nSlideClipBottom = Bottom(c) - H * (n - to - 1);
    } else {
        // the old folder's button sinks to its place at the bottom, its items below it
        m_slideBase = RenderState(to, 0);
        m_slideMoving = RenderFolderPicture(from, m_model.FirstVisible());
        // The same path backwards: going from 2 to 1 in that example the edge runs 39, 59 and so
        // on to 259, again clipped at 280. The end value itself is not drawn; the update() in
        // SelectFolder paints the final state.
        start = c.top() + H * from - 1;
        end = Bottom(c) - H * (n - from);
        step = H;
        m_nSlideClipBottom = Bottom(c) - H * (n - from - 1);
    }
    m_bSliding = true;
    for (int edge = start; step < 0 ? edge > end : edge < end; edge += step) {
        m_nSlideEdge = edge;
        // repaint() draws at once. Requests made with update() would be merged and served only
        // after the loop, so no movement would be seen.
        repaint();
        // The pause blocks the event loop, so the program does not react during the slide: 12
        // frames at 10 ms cost at least 120 ms.
        if (m_nSlideDelay > 0)
            QThread::msleep(static_cast<unsigned long>(m_nSlideDelay));
    }
    m_bSliding = false;
    m_slideBase = QPixmap();
    m_slideMoving = QPixmap();
}

// ---- Mouse --------------------------------------------------------------------------

std::unique_ptr<COutBarPopupMenu> CGfxOutBarCtrl::BuildContextMenu(int kind)
{
    // The entries depend on what was hit and on the bar's flags, and their enabled state comes
    // from the model. An entry with id 0 is a separator. The caller owns the menu.
    auto menu = std::make_unique<COutBarPopupMenu>(this);
    for (const OutBarMenuEntry& e : COutbarModel::ContextMenuEntries(kind, m_model.Flags())) {
        if (e.id == 0)
            menu->AppendSeparator();
        else
            menu->AppendCommand(e.id, e.text);
    }
    menu->LoadToolbarImages(128);
    menu->MakeOwnerDraw();
    menu->UpdateCommandStates([this](int id) -> std::optional<bool> { return m_model.IsCommandEnabled(id); });
    return menu;
}


void CGfxOutBarCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        int index = -1;
        const int kind = HitTestBar(pos, index);
        // The menu returns just a command id, so the place that was clicked is kept for
        // RunContextCommand.
        m_nContextKind = kind;
        m_nContextIndex = index;
        const std::unique_ptr<COutBarPopupMenu> menu = BuildContextMenu(kind);
        const int id = menu->Track(event->globalPosition().toPoint());
        RunContextCommand(id);
        return;
    }
    // While one press is being followed, another one is ignored, so its state is not overwritten
    // before the release.
    if (event->button() != Qt::LeftButton || m_press != Press::None)
        return;
    setFocus(Qt::MouseFocusReason);
    int index = -1;
    const int kind = HitTestBar(pos, index);
    m_nHoverItem = -1;
    m_bHoverPressed = false;
    switch (kind) {
    case OBHT_FOLDER:
        m_press = Press::Folder;
        m_nPressIndex = index;
        m_bPressShown = true;
        break;
    case OBHT_ITEM:
        m_press = Press::Item;
        m_nPressIndex = index;
        m_nHoverItem = index;
        m_bHoverPressed = true;
        m_bDragging = false;
        m_nDropTarget = -1;
        break;
    case OBHT_UPARROW:
    case OBHT_DOWNARROW:
        m_press = kind == OBHT_UPARROW ? Press::UpArrow : Press::DownArrow;
        (kind == OBHT_UPARROW ? m_bUpPressed : m_bDownPressed) = true;
        m_bArrowHovered = true;
        // Repeats the scroll every 300 ms while the arrow is held; the release adds one more step.
        // Held for 700 ms, an arrow scrolls at 300, at 600 and on release, three items in total.
        m_nScrollTimer = startTimer(300);
        break;
    default:
        break;
    }
    update();
}

void CGfxOutBarCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    int index = -1;
    switch (m_press) {
    case Press::None: {
        // While a caption is being edited the hover marks stay as they are.
        if (m_labelEdit && m_labelEdit->hasFocus())
            return;
        const int kind = HitTestBar(pos, index);
        const int folder = kind == OBHT_FOLDER ? index : -1;
        const int item = kind == OBHT_ITEM ? index : -1;
        if (folder != m_nHoverFolder || item != m_nHoverItem || m_bHoverPressed) {
            m_nHoverFolder = folder;
            m_nHoverItem = item;
            m_bHoverPressed = false;
            update();
        }
        // Polls the pointer every 100 ms, so that timerEvent can take the hover mark away once the
        // pointer has left the bar.
        if ((folder >= 0 || item >= 0) && !m_nHoverTimer)
            m_nHoverTimer = startTimer(100);
        if (folder >= 0)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        break;
    }
    case Press::Folder: {
        const bool over = HitTestBar(pos, index) == OBHT_FOLDER && index == m_nPressIndex;
        if (over != m_bPressShown) {
            m_bPressShown = over;
            update();
        }
        break;
    }
    case Press::Item: {
        const int kind = HitTestBar(pos, index);
        if (!m_bDragging) {
            // Moving onto another item only releases the pressed look. A drag begins when the
            // pointer reaches something that is not an item, and only with OBF_DRAGITEMS set.
            if (kind == OBHT_ITEM) {
                const bool same = index == m_nPressIndex;
                m_nHoverItem = same ? m_nPressIndex : -1;
                m_bHoverPressed = same;
            } else if (m_model.Flags() & OBF_DRAGITEMS) {
                m_bDragging = true;
                m_nHoverItem = m_nPressIndex;
                m_bHoverPressed = true;
                setCursor(Qt::DragCopyCursor);
            }
        }
        // Once begun, the drag lasts until the release, also when the pointer returns to the item
        // it started from.
        if (m_bDragging) {
            m_nDropTarget = DropTargetAt(pos);
            setCursor(m_nDropTarget >= 0 ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
        }
        update();
        break;
    }
    case Press::UpArrow:
    case Press::DownArrow: {
        const bool up = m_press == Press::UpArrow;
        const bool inside = (up ? UpArrowRect() : DownArrowRect()).contains(pos);
        // Sliding off the arrow raises it and suspends the scrolling without ending the press;
        // coming back resumes it.
        if (inside != m_bArrowHovered) {
            m_bArrowHovered = inside;
            (up ? m_bUpPressed : m_bDownPressed) = inside;
            update();
        }
        break;
    }
    }
}

void CGfxOutBarCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    int index = -1;
    // The press is copied and cleared before anything is acted on. ClickItem may run a whole
    // screen with its own event loop, and a new press arriving meanwhile has to find Press::None.
    const Press press = m_press;
    const int pressed = m_nPressIndex;
    m_press = Press::None;
    m_nPressIndex = -1;
    switch (press) {
    case Press::None:
        return;
    case Press::Folder:
        m_bPressShown = false;
        update();
        if (HitTestBar(pos, index) == OBHT_FOLDER && index != m_model.OpenFolder())
            SelectFolder(index);
        return;
    case Press::Item: {
        const bool dragging = m_bDragging;
        m_bDragging = false;
        m_bHoverPressed = false;
        m_nHoverItem = -1;
        const int target = m_nDropTarget;
        m_nDropTarget = -1;
        unsetCursor();
        if (!dragging) {
            // A click counts only when the button is released over the item it was pressed on.
            if (HitTestBar(pos, index) == OBHT_ITEM && index == pressed) {
                // Puts the icon the animation had moved back in its place before the click is
                // handled.
                m_nIconShiftItem = -1;
                update();
                // the owner may run a screen from inside this event
                m_model.ClickItem(index);
            }
        } else {
            // Without a target from the last move, the release point itself is tried; if that
            // gives none either, the drag has no effect.
            const int drop = target >= 0 ? target : DropTargetAt(pos);
            if (drop >= 0)
                m_model.MoveItem(pressed, drop);
        }
        update();
        return;
    }
    case Press::UpArrow:
    case Press::DownArrow: {
        const bool up = press == Press::UpArrow;
        // Releasing outside the arrow gives up this last step, but steps already made by the timer
        // remain.
        if ((up ? UpArrowRect() : DownArrowRect()).contains(pos)) {
            if (up)
                m_model.ScrollUp();
            else if (CanScrollDown())
                m_model.SetFirstVisible(m_model.FirstVisible() + 1);
        }
        EndArrowPress();
        return;
    }
    }
}

// Ends an arrow press from the release or from the timer. The visibility flags are cleared too,
// and the paint requested here works them out again, so an arrow disappears when the end of the
// list is reached.
void CGfxOutBarCtrl::EndArrowPress()
{
    if (m_nScrollTimer) {
        killTimer(m_nScrollTimer);
        m_nScrollTimer = 0;
    }
    m_press = Press::None;
    m_bUpArrow = m_bDownArrow = m_bUpPressed = m_bDownPressed = false;
    m_bArrowHovered = false;
    update();
}

void CGfxOutBarCtrl::resizeEvent(QResizeEvent* event)
{
    // The arrows move with the bar's size, so they stop reacting until the next paint has decided
    // on them again.
    m_bUpArrow = m_bDownArrow = false;
    QWidget::resizeEvent(event);
}

// Serves three timers told apart by id: hover polling, arrow repeat and icon animation. Other ids
// go to the base class.
void CGfxOutBarCtrl::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == m_nHoverTimer) {
        // The hover mark is kept while a button is held, because a press or drag may go outside
        // the bar. Otherwise the timer stops itself here, and the next hover starts it again.
        if (!rect().contains(mapFromGlobal(QCursor::pos())) && m_press == Press::None) {
            killTimer(m_nHoverTimer);
            m_nHoverTimer = 0;
            m_nHoverFolder = m_nHoverItem = -1;
            update();
        }
    } else if (id == m_nScrollTimer) {
        if (m_press != Press::UpArrow && m_press != Press::DownArrow) {
            EndArrowPress();
            return;
        }
        // The timer keeps running while the pointer is off the arrow, so scrolling resumes when it
        // returns.
        if (!m_bArrowHovered)
            return;
        bool scrolled = false;
        if (m_press == Press::UpArrow) {
            scrolled = m_model.ScrollUp();
        } else if (CanScrollDown()) {
            m_model.SetFirstVisible(m_model.FirstVisible() + 1);
            scrolled = true;
        }
        // Nothing left to scroll ends the press, and the later mouse release then finds no press
        // to handle.
        if (!scrolled)
            EndArrowPress();
        else
            update();
    } else if (id == m_nAnimTimer) {
        int dx = 0, dy = 0;
        if (!m_model.TickAnimation(dx, dy))
            return;
        const int item = m_model.SelectedItem();
        const QRect area = ItemAreaRect();
        const QRect cell = ItemCellRect(item);
        // only an item wholly inside the item area jiggles
        if (item < m_model.FirstVisible() || cell.top() <= area.top() || Bottom(cell) >= Bottom(area))
            return;
        m_nIconShiftItem = item;
        m_iconShift = QPoint(dx, dy);
        // Repaints just the icon with a few pixels around it. Offsets larger than this border
        // would leave traces of the old position.
        update(ItemIconRect(item).adjusted(-2, -2, 3, 3));
    } else {
        QWidget::timerEvent(event);
    }
}

// ---- Context menu commands and renames ----------------------------------------------

void CGfxOutBarCtrl::RunContextCommand(int id)
{
    // Acts on the kind and index stored at the right click, not on the current pointer position.
    // An id that is not listed does nothing.
    switch (id) {
    case ID_OUTBAR_LARGEICONS:
        SetSmallIcons(false);
        update();
        break;
    case ID_OUTBAR_SMALLICONS:
        SetSmallIcons(true);
        update();
        break;
    case ID_OUTBAR_DELETE:
        if (m_nContextKind == OBHT_FOLDER)
            DeleteFolder(m_nContextIndex);
        else if (m_nContextKind == OBHT_ITEM)
            DeleteItem(m_nContextIndex);
        break;
    case ID_OUTBAR_RENAME:
        if (m_nContextKind == OBHT_FOLDER)
            BeginFolderRename(m_nContextIndex);
        else if (m_nContextKind == OBHT_ITEM)
            BeginItemRename(m_nContextIndex);
        break;
    default:
        break;
    }
}

void CGfxOutBarCtrl::BeginFolderRename(int folder)
{
    if (folder < 0 || folder >= m_model.FolderCount())
        return;
    // Only one caption is edited at a time; an edit still open is dropped without storing its
    // text.
    if (m_labelEdit)
        m_labelEdit->Finish(true);
    m_labelEdit = new COutBarLabelEdit(this, COutBarLabelEdit::KindFolder, folder, false,
                                       FolderRect(folder).adjusted(2, 2, -2, -2), m_model.GetFolderName(folder), true);
}

void CGfxOutBarCtrl::BeginItemRename(int item)
{
    if (!m_model.Item(item))
        return;
    if (m_labelEdit)
        m_labelEdit->Finish(true);
    QRect r = ItemLabelRect(item);
    const QFontMetrics fm(GuiFont());
    // With small icons the box is a single line to the right of the picture, at least 6 pixels
    // higher than the text. It starts at the caption's size and widens as the text grows.
    if (m_model.HasSmallIcons()) {
        r.translate(ItemIconRect(item).width() + 1, -6);
        r.setHeight(std::max(r.height(), fm.height() + 6));
        m_labelEdit = new COutBarLabelEdit(this, COutBarLabelEdit::KindItem, item, true, r,
                                           m_model.GetFolderItemText(item), false);
    } else {
        const QRect area = ItemAreaRect();
        r.setLeft(area.left() + 5);
        // setRight takes the last column inside the rectangle, hence the extra 1: for an area from
        // 0 to 150 the box covers 5 to 144, leaving 5 pixels free on both sides.
        r.setRight(Right(area) - 5 - 1);
        r.setHeight(std::max(r.height() + 5, fm.height() + 6));
        m_labelEdit = new COutBarLabelEdit(this, COutBarLabelEdit::KindItem, item, false, r,
                                           m_model.GetFolderItemText(item), true);
    }
}

// Called by the editor's Finish with a text that is not empty. The model decides whether the name
// changes, and the bar is repainted only if it did.
void CGfxOutBarCtrl::OnLabelEditDone(int kind, int index, const QString& text)
{
    const bool changed = kind == COutBarLabelEdit::KindFolder ? m_model.RenameFolder(index, text)
                                                              : m_model.RenameItem(index, text);
    if (changed)
        update();
}

// Builds a picture list from the style's standard icons: 12 of 16 pixels for kind 1, otherwise the
// first 7 of the table at 32 pixels. The order of the table fixes the image indexes, and the
// counts must not exceed its 12 entries.
QList<QPixmap> CGfxOutBarCtrl::StandardImageList(int kind)
{
    const int size = kind == 1 ? 16 : 32;
    const int count = kind == 1 ? 12 : 7;
    static const QStyle::StandardPixmap kPictures[12] = {
        QStyle::SP_DirIcon,          QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogContentsView,
        QStyle::SP_DriveHDIcon,      QStyle::SP_ComputerIcon,           QStyle::SP_DesktopIcon,
        QStyle::SP_DirHomeIcon,      QStyle::SP_DriveNetIcon,           QStyle::SP_FileDialogInfoView,
        QStyle::SP_DialogSaveButton, QStyle::SP_BrowserReload,          QStyle::SP_TrashIcon,
    };
    QList<QPixmap> list;
    for (int i = 0; i < count; ++i) {
        QPixmap pm = QApplication::style()->standardIcon(kPictures[i]).pixmap(size, size);
        // An icon can return a smaller pixmap than asked for, or none. A generated tile takes its
        // place, so the pictures in the list share one size and the indexes do not shift.
        if (pm.isNull() || pm.deviceIndependentSize().toSize() != QSize(size, size))
            pm = GeneratedIcon(size, i);
        list.append(pm);
    }
    return list;
}

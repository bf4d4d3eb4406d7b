/*
 * Lays out a horizontal row that breaks into several lines when it gets less width than one row
 * needs. At or above that width QHBoxLayout does the work; below it Lines() splits the items, and
 * the heights, the minimum size and the placement all use that same split, so they agree. The line
 * limit only shapes the minimum width: a narrower rectangle still gets as many lines as its items
 * need.
 */
#include "common/WrapRowLayout.h"

#include <QWidget>

CWrapRowLayout::CWrapRowLayout(int nMaxLines) : m_nMaxLines(qMax(1, nMaxLines)) {}

int CWrapRowLayout::NaturalWidth(const QLayoutItem* item)
{
    return qBound(item->minimumSize().width(), item->sizeHint().width(), item->maximumSize().width());
}

int CWrapRowLayout::WrapSpacing() const
{
    // QBoxLayout can report a negative spacing; it counts as 0 so that gaps never pull items
    // together.
    return qMax(0, spacing());
}

QList<CWrapRowLayout::Line> CWrapRowLayout::Lines(int innerWidth) const
{
    // Starting with one empty line keeps lines.last() valid and makes an empty layout count as one
    // line.
    QList<Line> lines(1);
    int x = 0;
    bool started = false; // the line holds an item
    const int gap = WrapSpacing();
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = itemAt(i);
        // On wrapped lines a spacer has no width of its own: one with a stretch shares the free
        // space, one without is dropped.
        if (item->spacerItem()) {
            if (stretch(i) > 0)
                lines.last().append({item, 0, stretch(i), true});
            continue;
        }
        if (item->isEmpty())
            continue;
        const int width = NaturalWidth(item);
        int grow = stretch(i);
        if (grow == 0 && item->expandingDirections() & Qt::Horizontal)
            grow = -1; // takes what no stretch takes
        // With innerWidth 100, gap 6 and widths 40, 50 and 30, the first two take 96 and the third
        // opens a new line. An item wider than the line stays on it when it is the first there, so
        // no empty line arises.
        if (started && x + gap + width > innerWidth) {
            lines.append(Line());
            x = 0;
            started = false;
        }
        x += (started ? gap : 0) + width;
        started = true;
        lines.last().append({item, width, grow, false});
    }
    return lines;
}

int CWrapRowLayout::LineHeight(const Line& line) const
{
    int height = 0;
    for (const Piece& p : line)
        if (!p.spacer)
            height = qMax(height, p.item->sizeHint().height());
    return height;
}

int CWrapRowLayout::LinesHeight(const QList<Line>& lines) const
{
    int height = 0;
    int shown = 0;
    for (const Line& line : lines) {
        const int h = LineHeight(line);
        // A line holding only spacers takes neither height nor gap; setGeometry skips it in the
        // same way.
        if (h == 0)
            continue;
        height += h + (shown++ ? WrapSpacing() : 0);
    }
    const QMargins m = contentsMargins();
    return height + m.top() + m.bottom();
}

int CWrapRowLayout::OneRowWidth() const
{
    return QHBoxLayout::sizeHint().width();
}

int CWrapRowLayout::LineCount(int width) const
{
    if (width >= OneRowWidth())
        return 1;
    const QMargins m = contentsMargins();
    return int(Lines(width - m.left() - m.right()).size());
}

QSize CWrapRowLayout::minimumSize() const
{
    const QSize oneRow(OneRowWidth(), QHBoxLayout::minimumSize().height());
    const QMargins m = contentsMargins();
    // the narrowest width at which the row takes at most m_nMaxLines lines: no narrower than
    // its widest item, no wider than the one row
    int low = m.left() + m.right();
    for (int i = 0; i < count(); ++i)
        if (QLayoutItem* item = itemAt(i); !item->isEmpty())
            low = qMax(low, m.left() + m.right() + NaturalWidth(item));
    int high = oneRow.width();
    if (low >= high)
        return oneRow;
    // Less width never needs fewer lines, so halving the range works; high fits throughout, as the
    // one row is a single line. Three items of 100 with gap 10, no margins and a limit of two
    // lines end at 210, the width of two items and their gap.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (LineCount(mid) <= m_nMaxLines)
            high = mid;
        else
            low = mid + 1;
    }
    return QSize(low, qMax(oneRow.height(), heightForWidth(low)));
}

bool CWrapRowLayout::hasHeightForWidth() const
{
    return true;
}

int CWrapRowLayout::heightForWidth(int width) const
{
    if (width >= OneRowWidth())
        return QHBoxLayout::sizeHint().height();
    const QMargins m = contentsMargins();
    return LinesHeight(Lines(width - m.left() - m.right()));
}

int CWrapRowLayout::minimumHeightForWidth(int width) const
{
    return heightForWidth(width);
}

void CWrapRowLayout::setGeometry(const QRect& rect)
{
    // The same test as in heightForWidth, so the height asked for matches the way the items are
    // placed.
    if (rect.width() >= OneRowWidth()) {
        QHBoxLayout::setGeometry(rect);
        return;
    }
    // The QLayout version only records the rectangle; the QHBoxLayout one would place everything
    // in one row.
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const int gap = WrapSpacing();
    int y = inner.top();
    for (const Line& line : Lines(inner.width())) {
        const int height = LineHeight(line);
        if (height == 0)
            continue;
        // the space left on the line goes to its stretches, else to its stretching boxes
        int used = 0, items = 0, shares = 0, expanding = 0;
        for (const Piece& p : line) {
            if (!p.spacer)
                used += p.width + (items++ ? gap : 0);
            if (p.stretch > 0)
                shares += p.stretch;
            else if (p.stretch < 0)
                ++expanding;
        }
        // An item wider than the line would make this negative and shrink the pieces.
        const int left = qMax(0, inner.width() - used);
        int x = inner.left();
        int placed = 0;
        for (const Piece& p : line) {
            int extra = 0;
            // With 60 pixels left, stretches 1 and 2 get 20 and 40. Expanding items share the
            // space only on a line without any stretch. The division rounds down, so a few pixels
            // may stay free at the end.
            if (shares > 0 && p.stretch > 0)
                extra = left * p.stretch / shares;
            else if (shares == 0 && expanding > 0 && p.stretch < 0)
                extra = left / expanding;
            if (p.spacer) {
                // A spacer only moves x on; the gap is added between real items, just as it was
                // counted in used.
                x += extra;
                continue;
            }
            if (placed++)
                x += gap;
            int width = p.width + extra;
            width = qBound(p.item->minimumSize().width(), width, p.item->maximumSize().width());
            // QRect::right() is the last pixel inside, hence the + 1 for the width that remains.
            width = qMin(width, inner.right() + 1 - x);
            const int hint = qBound(p.item->minimumSize().height(), p.item->sizeHint().height(),
                                    p.item->maximumSize().height());
            const int itemHeight = qMin(height, hint);
            // Items keep their hinted height and are centred: one of 20 on a line of 30 starts 5
            // pixels down.
            p.item->setGeometry(QRect(x, y + (height - itemHeight) / 2, width, itemHeight));
            x += width;
        }
        y += height + gap;
    }
}

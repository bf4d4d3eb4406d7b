/*
 * Draws a pie chart and lets the mouse turn it. The PieChart functions do the geometry without
 * touching the widget; the control stores slices, title and start angle and hands them to Render,
 * which both paintEvent and RenderToImage use. RecalcLayout derives the title height and the disc
 * square, so it has to run after each change of title or size. Slices carry sizes, not positions:
 * Render and PercentLabels each add the sizes up from m_nStartAngle, and both must do it alike or
 * the percentages leave their slices.
 */
#include "common/PieChartCtrl.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

#include <cmath>
#include <new>

namespace PieChart {

// The remainder of a negative int is not positive in C++, so negative angles are counted back from
// 359: -1 gives 359 - 360 % 360 = 359, and -360 gives 359 - 719 % 360 = 0.
int NormalizeAngle(int angle)
{
    if (angle < 0)
        return 359 - (359 - angle) % 360;
    return angle % 360;
}

// Sine goes with x and cosine is subtracted from y, because 0 is straight up and y grows
// downwards. In a square of side 100 at the origin, angle 90 and factor 1 give (100, 50) or a
// pixel less through truncation.
QPoint PointOnCircle(const QRect& square, int angle, double factor)
{
    const int a = NormalizeAngle(angle);
    const double r = factor * square.height() / 2.0;
    const double cx = square.left() + square.width() / 2;
    const double cy = square.top() + square.height() / 2;
    const double rad = a * 3.1415926535 / 180.0;
    return QPoint(int(cx + r * std::sin(rad)), int(cy - r * std::cos(rad)));
}

// A client of 200 × 150 with a title height of 18 leaves 114 rows below y = 36, so the square has
// side 114 and starts at (43, 36). With no room left the side is 0 and the result is an empty
// rectangle.
QRect PieSquare(const QRect& client, int titleHeight)
{
    QRect r = client;
    if (titleHeight > 0)
        r.setTop(r.top() + 2 * titleHeight);
    const int side = qMax(0, qMin(r.height(), r.width()));
    // bottom() is the last row inside a QRect, hence the + 1.
    return QRect(r.left() + (r.width() - side) / 2, r.bottom() + 1 - side, side, side);
}

// One percent is 3.6 degrees: 26 degrees is the smallest slice with a text, 7.2 shown as "7%".
QString PercentText(int angle)
{
    if (angle <= 25)
        return {};
    return QString::asprintf("%.0f%%", angle / 3.6);
}

} // namespace PieChart

CPieChartCtrl::CPieChartCtrl(QWidget* parent) : QWidget(parent)
{
    m_fontTitle = QFont(QStringLiteral("Arial"));
    m_fontTitle.setPixelSize(15);
    m_fontTitle.setWeight(QFont::Normal);
    m_fontLabel = m_fontTitle;
    setCursor(Qt::CrossCursor);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
}

CPieChartCtrl::~CPieChartCtrl() = default;

bool CPieChartCtrl::AddPiece(const QColor& clrBack, const QColor& clrText, int nAngle, const QString& strLabel)
{
    try {
        m_arrPieces.append(CPieChartPiece{clrBack, clrText, nAngle, strLabel});
    } catch (const std::bad_alloc&) {
        return false;
    }
    update();
    return true;
}

void CPieChartCtrl::RemoveAll()
{
    m_arrPieces.clear();
    update();
}

void CPieChartCtrl::SetTitle(const QString& strTitle)
{
    m_strTitle = strTitle;
    RecalcLayout();
    update();
}

void CPieChartCtrl::SetStartAngle(int angle)
{
    m_nStartAngle = angle;
    update();
}

// The square depends on the title height, so the height is set first.
void CPieChartCtrl::RecalcLayout()
{
    m_nTitleHeight = m_strTitle.isEmpty() ? 0 : QFontMetrics(m_fontTitle).height();
    m_rcPie = PieChart::PieSquare(rect(), m_nTitleHeight);
}

QList<CPieChartCtrl::PercentLabel> CPieChartCtrl::PercentLabels() const
{
    QList<PercentLabel> out;
    // Before the first layout m_rcPie is empty; the square is then worked out here, since a const
    // method cannot store it.
    const QRect square = m_rcPie.isEmpty() ? PieChart::PieSquare(rect(), m_nTitleHeight) : m_rcPie;
    int a = m_nStartAngle;
    for (const CPieChartPiece& piece : m_arrPieces) {
        const QString text = PieChart::PercentText(piece.m_nAngle);
        // The text stands on the bisector of the slice: from 0, a slice of 90 degrees has its
        // label at angle 45.
        if (!text.isEmpty())
            out.append({text, PieChart::PointOnCircle(square, a + piece.m_nAngle / 2, 0.6), piece.m_clrText});
        a += piece.m_nAngle;
    }
    return out;
}

// Later steps paint over earlier ones: slices cover the disc colour, percentages come after all
// slices so that no neighbour hides them, and the circle goes last to cover the slice edges.
void CPieChartCtrl::Render(QPainter& p) const
{
    const QRect client = rect();
    const QRect square = m_rcPie.isEmpty() ? PieChart::PieSquare(client, m_nTitleHeight) : m_rcPie;
    p.fillRect(client, palette().color(QPalette::Button));
    p.setRenderHint(QPainter::Antialiasing, false);

    // the disc, then the slices clockwise from the start angle
    p.setPen(Qt::NoPen);
    p.setBrush(m_clrBack);
    p.drawEllipse(square);

    // Factor 0 makes the radius 0, so the angle does not matter here.
    const QPoint centre = PieChart::PointOnCircle(square, 0, 0.0);
    const QFontMetrics labelMetrics(m_fontLabel);
    const int box = labelMetrics.height();
    int legendRow = 0;
    int a = m_nStartAngle;
    QPoint p0 = PieChart::PointOnCircle(square, a, 1.0);
    for (const CPieChartPiece& piece : m_arrPieces) {
        const int from = a;
        a += piece.m_nAngle;
        const QPoint p1 = PieChart::PointOnCircle(square, a, 1.0);
        if (piece.m_nAngle > 0) {
            // a slice of a whole turn or more covers the disc
            const int span = piece.m_nAngle >= 360 ? 360 : piece.m_nAngle;
            p.setPen(Qt::NoPen);
            p.setBrush(piece.m_clrBack);
            // Qt counts sixteenths of a degree anticlockwise from three o'clock. A slice of 90
            // degrees from the top therefore starts at 90 * 16 and spans -90 * 16.
            p.drawPie(square, (90 - PieChart::NormalizeAngle(from)) * 16, -span * 16);
        }
        p.setPen(QPen(m_clrLine, 1));
        p.drawLine(p0, centre);
        p.drawLine(centre, p1);
        p0 = p1;

        if (!piece.m_strLabel.isEmpty()) {
            // Only labelled slices advance legendRow, so slices without a label leave no gap in
            // the legend.
            const QRect boxRect(client.right() + 1 - box, client.top() + legendRow * box, box, box);
            p.fillRect(boxRect, piece.m_clrBack);
            qDrawShadePanel(&p, boxRect, palette(), true, 1);
            p.setFont(m_fontLabel);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRect(client.left(), boxRect.top(), boxRect.left() - 3 - client.left(), box),
                       Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, piece.m_strLabel);
            ++legendRow;
        }
    }

    p.setFont(m_fontLabel);
    for (const PercentLabel& label : PercentLabels()) {
        const QRect r = labelMetrics.boundingRect(label.text);
        p.setPen(label.colour);
        p.drawText(QRect(label.centre.x() - r.width() / 2 - 1, label.centre.y() - box / 2, r.width() + 2, box),
                   Qt::AlignCenter | Qt::TextSingleLine, label.text);
    }

    p.setPen(QPen(m_clrLine, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(square);

    if (!m_strTitle.isEmpty()) {
        p.setFont(m_fontTitle);
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm(m_fontTitle);
        p.drawText(QPoint(client.left() + 1, client.top() + 1 + fm.ascent()), m_strTitle);
    }
}

QImage CPieChartCtrl::RenderToImage() const
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Render(p);
    p.end();
    return image;
}

void CPieChartCtrl::paintEvent(QPaintEvent*)
{
    // Render can only fall back on a square of its own; storing it here gives mouseMoveEvent an
    // area to repaint.
    if (m_rcPie.isEmpty())
        RecalcLayout();
    QPainter p(this);
    Render(p);
}

void CPieChartCtrl::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    RecalcLayout();
}

void CPieChartCtrl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_bTurning = true;
        m_ptLast = e->position().toPoint();
    }
    QWidget::mousePressEvent(e);
}

void CPieChartCtrl::mouseMoveEvent(QMouseEvent* e)
{
    if (m_bTurning) {
        const QPoint pos = e->position().toPoint();
        // The angle may leave 0..359 while dragging; the drawing code normalizes it where it is
        // used.
        m_nStartAngle += pos.x() - m_ptLast.x();
        m_ptLast = pos;
        // Title and legend do not depend on the start angle, so the square is enough.
        update(m_rcPie);
    }
    QWidget::mouseMoveEvent(e);
}

void CPieChartCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_bTurning = false;
    QWidget::mouseReleaseEvent(e);
}

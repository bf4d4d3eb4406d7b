#pragma once
// The classic raised or sunken frame: top and left edges in one colour, bottom and
// right edges in another, drawn on the rectangle's own corner pixels.
#include <QColor>
#include <QPainter>
#include <QRect>

inline void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

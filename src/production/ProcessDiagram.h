#pragma once
// The process diagram of an order line: the processes of the line's warehouse (工序, positions
// 1 to 31) as labelled boxes on the main window, filled where the line has passed the
// process. The boxes are read and painted without a window (tests paint them on an
// image); on the main window they go on a transparent layer over it, whose origin is the
// window's frame corner, and stay there, one drawing over another, until the area is
// cleared.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

class CDbConnection;
class QPainter;
class QWidget;

namespace ProcessDiagram {

struct Box {
    int position = 0;
    QString name;
    QRect rect;        // in the window's frame coordinates
    bool accepted = false; // filled RGB(204,232,207)
    QColor label;      // blue accepted, green without wage, red with a wage
};

// The progress mask of a line's 工序 text (a text without leading digits gives 0).
int MaskOf(const QString& text);
// The boxes of the warehouse's processes at positions 1 to 31, by position.
std::vector<Box> ReadBoxes(CDbConnection& conn, int mask, const QString& warehouse);
// The diagram's font: 仿宋 (or an installed CJK serif face), 12 pixels, normal weight.
QFont DiagramFont();
// Where a label of cx × cy pixels starts in its box: centred (5 pixels right, 2 below),
// at the box's left edge when it is not narrower than the label.
QPoint LabelOrigin(const QRect& box, int cx, int cy);
// Paints the boxes; labels are placed by their size in measureFont.
void Paint(QPainter& p, const std::vector<Box>& boxes, const QFont& measureFont);
// The area the screens clear when they close.
inline QRect ClearedArea() { return QRect(QPoint(350, 0), QPoint(1023, 299)); }

} // namespace ProcessDiagram

// Draws the processes of the warehouse for the mask on the main window (over what an
// earlier drawing left). Nothing without a window or a database.
void DrawProcessDiagram(QWidget* pMainWnd, int nMask, const QString& strWarehouse);
// Repaints the diagram area of the main window: the boxes drawn there go.
void ClearProcessDiagram(QWidget* pMainWnd);

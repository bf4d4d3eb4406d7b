/*
 * Reads a warehouse's processes from 工序, turns them into placed and coloured boxes, and paints
 * them over the main window. DrawProcessDiagram reads the boxes and hands them to a transparent
 * child widget, which keeps every drawing added and repaints them in that order until
 * ClearProcessDiagram removes the boxes in the cleared area. Reading, label placement and painting
 * do not depend on that widget, so Paint works on any QPainter. The layer is created at the first
 * drawing and found again by its object name.
 */
#include "production/ProcessDiagram.h"

#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"

#include <QFontMetrics>

#include <algorithm>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace ProcessDiagram {

namespace {

int IntOf(const CRecordset& rs, const QString& field)
{
    return int(ValueText::LeadingInteger(theApp.GetFieldText(rs, field)));
}

} // namespace

int MaskOf(const QString& text)
{
    return int(ValueText::LeadingInteger(text));
}

std::vector<Box> ReadBoxes(CDbConnection& conn, int mask, const QString& warehouse)
{
    std::vector<Box> out;
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM 工序 WHERE 仓库代号=? AND 排序号>=1 AND 排序号<=31 ORDER BY 排序号, 工序编码"),
            {warehouse}, adOpenStatic);
    int last = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // The query sorts by position, so rows sharing one are neighbours and comparing with the
        // last position is enough to drop repeats. Starting last at 0 is below the first valid
        // position.
        const int k = IntOf(rs, T("排序号"));
        if (k < 1 || k > 31 || k == last)
            continue; // the first process of a position is drawn
        last = k;
        Box b;
        b.position = k;
        b.name = theApp.GetFieldText(rs, T("名称"));
        const int x = IntOf(rs, T("x")), y = IntOf(rs, T("y")), w = IntOf(rs, T("w")), h = IntOf(rs, T("h"));
        // The layout grid has cells of 70 by 20 pixels and starts 380 pixels from the left: x 2, y
        // 3, w 1, h 2 gives a box at (520, 60) of 70 by 40.
        b.rect = QRect(380 + 70 * x, 20 * y, 70 * w, 20 * h);
        // Position k is bit k - 1: mask 5 marks positions 1 and 3 as accepted. The limit of 31
        // keeps the shift within a 32-bit int.
        b.accepted = (mask >> (k - 1)) & 1;
        if (b.accepted) {
            b.label = QColor(0, 0, 255);
        } else {
            const double wage = ValueText::Leading(theApp.GetFieldText(rs, T("工资/工时")));
            const double half = ValueText::Leading(theApp.GetFieldText(rs, T("半成品工资")));
            // Both wages must be 0 for green; one of them is enough for red.
            b.label = wage == 0 && half == 0 ? QColor(70, 160, 80) : QColor(255, 0, 0);
        }
        out.push_back(b);
    }
    return out;
}

QFont DiagramFont()
{
    QFont f;
    f.setFamilies({T("仿宋"), T("FangSong"), T("Noto Serif CJK SC"), T("Noto Sans CJK SC"), T("WenQuanYi Micro Hei")});
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    return f;
}

// In a box 70 by 20 a label of 48 by 14 starts 11 + 5 = 16 pixels from the left and 3 + 2 = 5 from
// the top. A label as wide as the box or wider starts at the left edge without the 5 pixels.
QPoint LabelOrigin(const QRect& box, int cx, int cy)
{
    const int W = box.width(), H = box.height();
    return QPoint(W > cx ? box.left() + (W - cx) / 2 + 5 : box.left(), box.top() + (H - cy) / 2 + 2);
}

// Labels are measured in measureFont but drawn in DiagramFont, so their position follows the
// caller's font and not the one seen.
void Paint(QPainter& p, const std::vector<Box>& boxes, const QFont& measureFont)
{
    const QFontMetrics fm(measureFont);
    p.save();
    p.setFont(DiagramFont());
    p.setPen(Qt::black);
    for (const Box& b : boxes) {
        p.setPen(Qt::black);
        p.setBrush(b.accepted ? QBrush(QColor(204, 232, 207)) : QBrush(Qt::white));
        // the rectangle from (L, T) to (L + W, T + H), its right and bottom edges outside
        p.drawRect(QRect(b.rect.topLeft(), QSize(b.rect.width() - 1, b.rect.height() - 1)));
        const int cx = fm.horizontalAdvance(b.name);
        const int cy = fm.height();
        const QPoint at = LabelOrigin(b.rect, cx, cy);
        p.setPen(b.label);
        // The 20 spare pixels and TextDontClip keep a label whole when the drawn font runs wider
        // than the measured one.
        p.drawText(QRect(at.x(), at.y(), std::max(cx, 1) + 20, cy), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, b.name);
    }
    p.restore();
}

namespace {

// The transparent layer over the main window that holds what was drawn.
class CDiagramLayer : public QWidget {
public:
    explicit CDiagramLayer(QWidget* parent) : QWidget(parent)
    {
        // Mouse events pass through to the widgets below, which stay usable under the layer.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("processDiagramLayer"));
    }
    void Add(std::vector<Box> boxes)
    {
        m_drawings.push_back(std::move(boxes));
        Cover();
        update();
    }
    // A box goes as a whole as soon as part of it lies in the area; boxes entirely outside stay.
    void Clear(const QRect& area)
    {
        for (auto& d : m_drawings)
            d.erase(std::remove_if(d.begin(), d.end(), [&](const Box& b) { return area.intersects(b.rect); }),
                    d.end());
        update();
    }
    void Cover()
    {
        // The size is taken from the parent again at each Add, and raise puts the layer above its
        // sibling widgets.
        setGeometry(parentWidget()->rect());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // the boxes are placed on the whole window, frame and title bar included
        const QWidget* w = parentWidget()->window();
        // The layer starts at the client area, but boxes count from the frame corner. With the
        // client at (108, 130) and the frame at (100, 100) the offset is (8, 30), and the painter
        // moves back by it.
        const QPoint frame = w->isWindow() ? w->geometry().topLeft() - w->frameGeometry().topLeft() : QPoint();
        p.translate(-frame);
        for (const auto& d : m_drawings)
            Paint(p, d, parentWidget()->font());
    }

private:
    std::vector<std::vector<Box>> m_drawings;
};

CDiagramLayer* LayerOf(QWidget* w, bool make)
{
    if (!w)
        return nullptr;
    // The layer class has no Q_OBJECT, so findChild cannot tell it from other widgets by type; the
    // object name singles it out and must match the one set in the constructor.
    auto* layer = w->findChild<CDiagramLayer*>(QStringLiteral("processDiagramLayer"), Qt::FindDirectChildrenOnly);
    if (!layer && make)
        layer = new CDiagramLayer(w);
    return layer;
}

} // namespace

} // namespace ProcessDiagram

void DrawProcessDiagram(QWidget* pMainWnd, int nMask, const QString& strWarehouse)
{
    if (!pMainWnd || !theApp.m_pConnection || !theApp.m_pConnection->IsOpen())
        return;
    std::vector<ProcessDiagram::Box> boxes = ProcessDiagram::ReadBoxes(*theApp.m_pConnection, nMask, strWarehouse);
    if (boxes.empty())
        return;
    ProcessDiagram::LayerOf(pMainWnd, true)->Add(std::move(boxes));
}

void ClearProcessDiagram(QWidget* pMainWnd)
{
    // No layer is created just to be cleared.
    if (auto* layer = ProcessDiagram::LayerOf(pMainWnd, false))
        layer->Clear(ProcessDiagram::ClearedArea());
    if (pMainWnd)
        pMainWnd->update();
}

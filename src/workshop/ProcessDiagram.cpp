// The process diagram: the boxes read from 工序 and the overlay that paints them.
#include "workshop/ProcessDiagram.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace ProcessDiagram {

// The firm's name only has to contain the word, while the warehouse code must equal "002" exactly;
// every other combination returns the current code unchanged.
QString WarehouseFor(const QString& currentWarehouse, const QString& company)
{
    if (company.contains(QStringLiteral("Ostrel")) && currentWarehouse == QStringLiteral("002"))
        return QStringLiteral("003");
    return currentWarehouse;
}

// Reads the rows in 排序号 order and keeps the first of each number, so the result has at most 31
// boxes and is empty when the warehouse has no matching process.
std::vector<Box> Load(CDbConnection& conn, const QString& warehouseCode)
{
    CRecordset rs;
    rs.Open(conn,
            QStringLiteral("SELECT * FROM 工序 WHERE 仓库代号=? AND 排序号>=1 AND 排序号<=31 ORDER BY 排序号, 工序编码"),
            {warehouseCode});
    const int order = rs.RequireField(QStringLiteral("排序号")), code = rs.RequireField(QStringLiteral("工序编码")),
              name = rs.RequireField(QStringLiteral("名称")), x = rs.RequireField(QStringLiteral("x")),
              y = rs.RequireField(QStringLiteral("y")), w = rs.RequireField(QStringLiteral("w")),
              h = rs.RequireField(QStringLiteral("h")), hourly = rs.RequireField(QStringLiteral("工资/工时")),
              piece = rs.RequireField(QStringLiteral("半成品工资"));
    std::vector<Box> boxes;
    // 0 can stand for "no row yet" because the query returns only 排序号 from 1 up.
    qlonglong last = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const qlonglong n = rs.GetValue(order).toLongLong();
        // Comparing with the previous row is enough only because ORDER BY puts equal 排序号 next to
        // each other; the lowest 工序编码 comes first and wins.
        if (n == last)
            continue; // one process per place
        last = n;
        auto whole = [&rs](int field) { return int(rs.GetValue(field).toLongLong()); };
        Box b;
        // For example x=2, y=1, w=3, h=2 gives a box at (492, 398), 210 wide and 40 high.
        b.rect = QRect(352 + 70 * whole(x), 378 + 20 * whole(y), 70 * whole(w), 20 * whole(h));
        b.label = theApp.GetFieldText(rs, name) + u'[' + theApp.GetFieldText(rs, code) + u']';
        b.paysWage = rs.GetValue(hourly).toDouble() != 0 || rs.GetValue(piece).toDouble() != 0;
        boxes.push_back(b);
    }
    return boxes;
}

QString NoProcessText(const QString& warehouseCode)
{
    return QStringLiteral("当前仓库的代号是") + warehouseCode + QStringLiteral(",工序中无此仓库代号的工序！");
}

} // namespace ProcessDiagram

CProcessDiagramOverlay::CProcessDiagramOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a background fill the parent's widgets stay visible between the boxes.
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (parent) {
        setGeometry(parent->rect());
        // The parent's resizes and added children reach eventFilter this way.
        parent->installEventFilter(this);
    }
}

void CProcessDiagramOverlay::SetBoxes(std::vector<ProcessDiagram::Box> boxes)
{
    m_boxes = std::move(boxes);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // Tests the member, since the parameter has been moved from.
    setVisible(!m_boxes.empty());
    raise();
    update();
}

bool CProcessDiagramOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded && isVisible())
            raise(); // stay above widgets added later
    }
    // The event is passed on, so the parent still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void CProcessDiagramOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // the boxes are placed in the coordinates of the whole window, title bar included
    const QWidget* window = this->window();
    // With the frame at (100, 100) and the client area at (108, 131) this is (-8, -31), which
    // moves a box up and left by the border and title bar.
    const QPoint frame = window->frameGeometry().topLeft() - window->geometry().topLeft();
    const QPoint origin = mapFrom(window, QPoint(0, 0)) + frame;
    QFont labelFont(QStringLiteral("仿宋"));
    labelFont.setPixelSize(12);
    labelFont.setWeight(QFont::Normal);
    for (const ProcessDiagram::Box& b : m_boxes) {
        const QRect box = b.rect.translated(origin);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        // A one-pixel outline extends one pixel past the rectangle's width and height, hence the
        // -1.
        p.drawRect(box.adjusted(0, 0, -1, -1));
        // the label is measured with the window's own font, then drawn in 仿宋
        const QFontMetrics fm(font());
        const int width = fm.horizontalAdvance(b.label), height = fm.height();
        const int top = box.top() + (box.height() - height) / 2 + 2;
        // A 50-pixel label in a 70-pixel box starts 15 pixels in; one that does not fit starts at
        // the left edge and runs on past the right.
        const int left = width < box.width() ? box.left() + (box.width() - width) / 2 + 5 : box.left();
        p.setFont(labelFont);
        p.setPen(b.paysWage ? ProcessDiagram::WageColour() : ProcessDiagram::NoWageColour());
        // drawText takes the baseline, so the ascent is added to the top.
        p.drawText(QPoint(left, top + QFontMetrics(labelFont).ascent()), b.label);
    }
}

// The process diagram: the boxes read from 工序 and the overlay that paints them.
#include "workshop/ProcessChart.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QEvent>
#include <QPaintEvent>
#include <QFontMetrics>
#include <QPainter>

namespace ProcessChart {

QString WarehouseFor(const QString& currentWarehouse, const QString& company)
{
    if (company.contains(QStringLiteral("Ostrel")) && currentWarehouse == QStringLiteral("002"))
        return QStringLiteral("003");
    return currentWarehouse;
}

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
    qlonglong last = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const qlonglong n = rs.GetValue(order).toLongLong();
        if (n == last)
            continue; // one process per place
        last = n;
        auto whole = [&rs](int field) { return int(rs.GetValue(field).toLongLong()); };
        Box b;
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

} // namespace ProcessChart

CProcessChartOverlay::CProcessChartOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

void CProcessChartOverlay::SetBoxes(std::vector<ProcessChart::Box> boxes)
{
    m_boxes = std::move(boxes);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    m_bDrawing = !m_boxes.empty();
    setVisible(!m_boxes.empty());
    raise();
    update();
}

void CProcessChartOverlay::Erase()
{
    m_bDrawing = false;
    hide();
}

bool CProcessChartOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            if (isVisible() && !m_bDrawing)
                Erase(); // the window is laid out anew: a repaint of all of it
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            raise(); // stay above widgets added later
        }
    }
    return QWidget::eventFilter(watched, event);
}

QPoint CProcessChartOverlay::Origin() const
{
    // the boxes are placed in the coordinates of the whole window, title bar included
    const QWidget* window = this->window();
    return mapFrom(window, QPoint(0, 0)) + window->frameGeometry().topLeft() - window->geometry().topLeft();
}

void CProcessChartOverlay::paintEvent(QPaintEvent* event)
{
    if (!m_bDrawing) {
        // the window repaints under the layer: where it reaches a box the drawing goes
        const QPoint origin = Origin();
        for (const ProcessChart::Box& b : m_boxes)
            if (event->region().intersects(b.rect.translated(origin))) {
                QMetaObject::invokeMethod(
                    this, [this] { if (!m_bDrawing) Erase(); }, Qt::QueuedConnection);
                return;
            }
    }
    QPainter p(this);
    Draw(p);
    // the drawing is on the window once the window is on the screen: a repaint after this
    // one erases it
    if (m_bDrawing && window()->isVisible())
        QMetaObject::invokeMethod(this, [this] { m_bDrawing = false; }, Qt::QueuedConnection);
}

void CProcessChartOverlay::Draw(QPainter& p) const
{
    const QPoint origin = Origin();
    QFont labelFont(QStringLiteral("仿宋"));
    labelFont.setPixelSize(12);
    labelFont.setWeight(QFont::Normal);
    for (const ProcessChart::Box& b : m_boxes) {
        const QRect box = b.rect.translated(origin);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        // the label is measured with the window's own font, then drawn in 仿宋
        const QFontMetrics fm(font());
        const int width = fm.horizontalAdvance(b.label), height = fm.height();
        const int top = box.top() + (box.height() - height) / 2 + 2;
        const int left = width < box.width() ? box.left() + (box.width() - width) / 2 + 5 : box.left();
        p.setFont(labelFont);
        p.setPen(b.paysWage ? ProcessChart::WageColour() : ProcessChart::NoWageColour());
        p.drawText(QPoint(left, top + QFontMetrics(labelFont).ascent()), b.label);
    }
}

#pragma once
// The process diagram of a warehouse (查看工序图 of the composition screen): the processes
// of the warehouse with 排序号 1 to 31, one box each at the process's grid place (x, y, w,
// h in cells of 70 × 20 pixels from (352, 378) of the window), labelled 名称 + "[" +
// 工序编码 + "]": red when the process pays a wage (工资/工时 or 半成品工资 not 0), else
// green. For the firm Ostrel warehouse "002" shows the processes of "003".
//
// The boxes are painted by a layer over the screen, as a drawing on the window: they show
// once, and the next repaint of the window under a box (a click, a scroll, a resize, a
// change of what is shown there) erases them, so the screen's own lists and buttons are
// never hidden for longer.

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class CDbConnection;
class QPainter;

namespace ProcessChart {

struct Box {
    QRect rect;     // in the window's coordinates
    QString label;  // 名称[工序编码]
    bool paysWage = false;
};

// The warehouse whose processes are drawn.
QString WarehouseFor(const QString& currentWarehouse, const QString& company);
// The boxes of the warehouse: for each 排序号 from 1 to 31 the first process (by 工序编码)
// with it. Throws CDbException when the query fails.
std::vector<Box> Load(CDbConnection& conn, const QString& warehouseCode);
// "当前仓库的代号是…,工序中无此仓库代号的工序！"
QString NoProcessText(const QString& warehouseCode);

inline QColor WageColour() { return QColor(255, 0, 0); }
inline QColor NoWageColour() { return QColor(70, 160, 80); }

} // namespace ProcessChart

// The painted boxes over a window: a transparent child that covers its parent, follows its
// size and lets every click through. The boxes are drawn when SetBoxes shows them (at the
// window's first painting when it is not shown yet); any later painting of the window that
// reaches a box erases the drawing and hides the layer.
class CProcessChartOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CProcessChartOverlay(QWidget* parent);
    // Draws the boxes (an empty list hides the layer).
    void SetBoxes(std::vector<ProcessChart::Box> boxes);
    const std::vector<ProcessChart::Box>& Boxes() const { return m_boxes; }
    // True while the drawing is on the window.
    bool Shown() const { return isVisible() && !m_boxes.empty(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Paints the boxes on p.
    void Draw(QPainter& p) const;
    // Where the window's frame corner lies on the layer.
    QPoint Origin() const;
    // Erases the drawing (the boxes are kept for Boxes()).
    void Erase();
    std::vector<ProcessChart::Box> m_boxes;
    bool m_bDrawing = false; // the painting asked by SetBoxes has not finished yet
};

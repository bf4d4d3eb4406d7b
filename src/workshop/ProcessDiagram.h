#pragma once
// The process diagram of a warehouse (查看工序图 of the composition screen): the processes
// of the warehouse with 排序号 1 to 31, one box each at the process's grid place (x, y, w,
// h in cells of 70 × 20 pixels from (352, 378) of the window), labelled 名称 + "[" +
// 工序编码 + "]": red when the process pays a wage (工资/工时 or 半成品工资 not 0), else
// green. For the firm Ostrel warehouse "002" shows the processes of "003".
//
// The boxes are painted by an overlay widget over the screen, so they stay through every
// repaint until the overlay is hidden.

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class CDbConnection;

namespace ProcessDiagram {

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

} // namespace ProcessDiagram

// The painted boxes over a window: a transparent child that covers its parent, follows its
// size and lets every click through.
class CProcessDiagramOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CProcessDiagramOverlay(QWidget* parent);
    // Shows the boxes (an empty list hides the overlay).
    void SetBoxes(std::vector<ProcessDiagram::Box> boxes);
    const std::vector<ProcessDiagram::Box>& Boxes() const { return m_boxes; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<ProcessDiagram::Box> m_boxes;
};

#pragma once
// The window of a grid: a table view over the grid's model, the delegate that asks the grid
// for its in-place editors and stores their text back through the grid, and the header bars:
// the title bar (the fixed rows, each title wrapped in its column's width), the bar of the
// fixed columns (each fixed column's cell in its own width) and the corner above it (the
// fixed columns' titles).

#include "common/GridTypes.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

class CGridCtrl;
class CGridModel;

class CGridHeader : public QHeaderView {
    Q_OBJECT
public:
    CGridHeader(Qt::Orientation orientation, CGridCtrl* grid);
    // A bar of fixed breadth (the grid sets it: the fixed columns' widths, the titles'
    // height) hints that breadth: the view takes it whatever the hint, so no title or row
    // text is measured for it (the header's own hint measures up to 200 sections).
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    CGridCtrl* m_pGrid;
};

// The top-left corner: the titles of the fixed columns.
class CGridCorner : public QWidget {
    Q_OBJECT
public:
    explicit CGridCorner(CGridCtrl* grid, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGridCtrl* m_pGrid;
};

class CGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CGridDelegate(CGridCtrl* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The text an in-place editor holds.
    static QString EditorText(QWidget* editor);

private:
    CGridCtrl* m_pGrid;
};

class CGridView : public QTableView {
    Q_OBJECT
public:
    explicit CGridView(CGridCtrl* grid);
    // The cell whose editor is open; (-1, -1) when none.
    CCellID m_idEditing;
    CGridCorner* Corner() const { return m_pCorner; }

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Taking the focus (at opening, by Tab, back from a message box) makes no cell current:
    // only the operator's click or key enters a cell and tells the owner.
    void focusInEvent(QFocusEvent* event) override;
    void updateGeometries() override; // places the corner

private:
    CGridCtrl* m_pGrid;
    CGridCorner* m_pCorner = nullptr;
};

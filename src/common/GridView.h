#pragma once
// The window of a grid: a table view over the grid's model, and the delegate that asks
// the grid for its in-place editors and stores their text back through the grid.

#include "common/GridTypes.h"

#include <QStyledItemDelegate>
#include <QTableView>

class CGridCtrl;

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

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Taking the focus (at opening, by Tab, back from a message box) makes no cell current:
    // only the operator's click or key enters a cell and tells the owner.
    void focusInEvent(QFocusEvent* event) override;

private:
    CGridCtrl* m_pGrid;
};

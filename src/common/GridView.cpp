#include "common/GridView.h"

#include "common/GridCtrl.h"
#include "common/GridModel.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

CGridDelegate::CGridDelegate(CGridCtrl* grid) : QStyledItemDelegate(grid), m_pGrid(grid) {}

QWidget* CGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* model = static_cast<CGridModel*>(m_pGrid->Model());
    const CCellID cell = model->GridCell(index);
    if (!m_pGrid->IsCellEditable(cell.row, cell.col))
        return nullptr;
    QWidget* editor = m_pGrid->CreateCellEditor(parent, cell.row, cell.col, m_pGrid->GetCellText(cell.row, cell.col));
    if (!editor)
        return nullptr;
    m_pGrid->m_pView->m_idEditing = cell;
    m_pGrid->NotifyParent(cell.row, cell.col, GRIDN_BEGINEDIT);
    return editor;
}

void CGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const CCellID cell = static_cast<CGridModel*>(m_pGrid->Model())->GridCell(index);
    const QString text = m_pGrid->GetCellText(cell.row, cell.col);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

QString CGridDelegate::EditorText(QWidget* editor)
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        return edit->text();
    return QString();
}

void CGridDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    const CCellID cell = static_cast<CGridModel*>(m_pGrid->Model())->GridCell(index);
    m_pGrid->SetCellText(cell.row, cell.col, EditorText(editor));
    m_pGrid->RedrawCell(cell.row, cell.col);
}

CGridView::CGridView(CGridCtrl* grid) : QTableView(grid), m_pGrid(grid)
{
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setTabKeyNavigation(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setHighlightSections(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionsClickable(true);
}

void CGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The text is stored by now (commitData runs before closeEditor; Esc stores
    // nothing, so the old text stands). Tell the owner before the view moves on to
    // another cell, so that ENDEDIT comes before that cell's ENTERCELL.
    const CCellID cell = m_idEditing;
    m_idEditing = CCellID();
    if (cell.IsValid())
        m_pGrid->NotifyParent(cell.row, cell.col, GRIDN_ENDEDIT);
    QTableView::closeEditor(editor, hint);
}

void CGridView::focusInEvent(QFocusEvent* event)
{
    // A view without a current cell makes its first cell current when it takes the focus
    // other than by a click. That is nobody's choice: the grid keeps its own focus cell
    // (none at opening) and says nothing; the first key or click enters a cell.
    const QModelIndex before = currentIndex();
    ++m_pGrid->m_nQuietFocus;
    QTableView::focusInEvent(event);
    --m_pGrid->m_nQuietFocus;
    if (currentIndex() != before)
        m_pGrid->SelectViewCell(m_pGrid->m_idFocus, false);
}

void CGridView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState
        && currentIndex().isValid()) {
        if (edit(currentIndex(), QAbstractItemView::EditKeyPressed, event))
            return;
    }
    QTableView::keyPressEvent(event);
}

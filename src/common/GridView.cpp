/*
 * Draws a grid's title bar, fixed columns and corner, and carries an in-place edit between the
 * table view and the grid control. An edit begins in createEditor, which records the cell in
 * m_idEditing and sends GRIDN_BEGINEDIT; setEditorData fills the editor, setModelData stores its
 * text through the grid, and closeEditor clears the record and sends GRIDN_ENDEDIT. The view's
 * sections count data rows and columns only, while the grid counts its fixed ones too, so
 * positions are converted before the grid or its cells are asked. Titles and widths are read
 * afresh at painting.
 */
#include "common/GridView.h"

#include "common/GridCtrl.h"
#include "common/GridModel.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

// The grid is also the delegate's QObject parent and so deletes it.
CGridDelegate::CGridDelegate(CGridCtrl* grid) : QStyledItemDelegate(grid), m_pGrid(grid) {}

QWidget* CGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* model = static_cast<CGridModel*>(m_pGrid->Model());
    const CCellID cell = model->GridCell(index);
    // A null editor makes the view open nothing. Both refusals return before the cell is recorded
    // or the owner told, so a refused edit leaves no BEGINEDIT without its ENDEDIT.
    if (!m_pGrid->IsCellEditable(cell.row, cell.col))
        return nullptr;
    QWidget* editor = m_pGrid->CreateCellEditor(parent, cell.row, cell.col, m_pGrid->GetCellText(cell.row, cell.col));
    if (!editor)
        return nullptr;
    // closeEditor reads this cell to send ENDEDIT. It is set before the notification, so that an
    // owner handling BEGINEDIT already finds it.
    m_pGrid->m_pView->m_idEditing = cell;
    m_pGrid->NotifyParent(cell.row, cell.col, GRIDN_BEGINEDIT);
    return editor;
}

void CGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const CCellID cell = static_cast<CGridModel*>(m_pGrid->Model())->GridCell(index);
    const QString text = m_pGrid->GetCellText(cell.row, cell.col);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // An editable combo takes any text; a plain list can only select an entry with that text,
        // and keeps its current entry when there is none.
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

// Must know the same editor kinds as setEditorData. Subclasses of the two match as well; another
// widget gives an empty text, so a new kind of editor needs its own branch here.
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
    // The text goes in through the grid, by grid row and column, and not through the model the
    // view passes.
    m_pGrid->SetCellText(cell.row, cell.col, EditorText(editor));
    m_pGrid->RedrawCell(cell.row, cell.col);
}

// ---- header bars -----------------------------------------------------------------------

namespace {

CGridModel* ModelOf(const CGridCtrl* grid)
{
    return static_cast<CGridModel*>(grid->Model());
}

// A header cell's frame and background as the style draws a header section, without text.
void DrawHeaderCell(QPainter* painter, const QRect& rect, const QWidget* widget, const QVariant& background)
{
    QStyleOptionHeader opt;
    opt.initFrom(widget);
    opt.rect = rect;
    opt.state |= QStyle::State_Raised;
    opt.position = QStyleOptionHeader::Middle;
    // An invalid background does not convert, which leaves the widget's own palette in force. Both
    // roles are set so that a style filling from either one shows the colour.
    if (background.canConvert<QBrush>()) {
        const QBrush brush = qvariant_cast<QBrush>(background);
        opt.palette.setBrush(QPalette::Button, brush);
        opt.palette.setBrush(QPalette::Window, brush);
    }
    // the style leaves the painter clipped to what it held before, an empty region when it
    // held none: the texts drawn after it would be clipped away
    painter->save();
    widget->style()->drawControl(QStyle::CE_Header, &opt, painter, widget);
    painter->restore();
}

// The text of a header cell inside rect: wrapped when wider than the cell.
void DrawHeaderText(QPainter* painter, const QRect& rect, const QString& text, const QVariant& alignment,
                    const QVariant& foreground, const QPalette& palette)
{
    if (text.isEmpty())
        return;
    const int align = alignment.isValid() ? alignment.toInt() : int(Qt::AlignCenter);
    painter->setPen(foreground.canConvert<QColor>() ? qvariant_cast<QColor>(foreground)
                                                    : palette.color(QPalette::ButtonText));
    // The text keeps 3 pixels free at the left and right and 1 above and below: a cell of 60 by 20
    // leaves 54 by 18. Wrapping may break inside a word, so a long title without blanks still
    // wraps.
    painter->drawText(rect.adjusted(3, 1, -3, -1), align | Qt::TextWrapAnywhere, text);
}

// The fixed rows' texts of column c, one per line.
QString TitleOf(const CGridModel& model, int c)
{
    QString text;
    // Two fixed rows holding "A" and "B" give "A", a line break, "B". An empty row still adds its
    // break, so the titles below it keep their line.
    for (int r = 0; r < model.FixedRows(); ++r)
        text += (r ? QStringLiteral("\n") : QString()) + model.Text(r, c);
    return text;
}

} // namespace

CGridHeader::CGridHeader(Qt::Orientation orientation, CGridCtrl* grid) : QHeaderView(orientation), m_pGrid(grid) {}

QSize CGridHeader::sizeHint() const
{
    // Equal minimum and maximum mean the breadth has been fixed. A fresh widget's limits differ,
    // so until then the header's own hint is used.
    if (orientation() == Qt::Vertical && minimumWidth() == maximumWidth())
        return {minimumWidth(), defaultSectionSize()};
    if (orientation() == Qt::Horizontal && minimumHeight() == maximumHeight())
        return {defaultSectionSize(), minimumHeight()};
    return QHeaderView::sizeHint();
}

void CGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    const CGridModel& model = *ModelOf(m_pGrid);
    // One painter serves section after section: the font and pen set here must not reach the next
    // one.
    painter->save();
    // Section 0 is the first data column: with 2 fixed columns, section 3 is grid column 5. Rows
    // are shifted by the fixed rows in the same way.
    if (orientation() == Qt::Horizontal) {
        // a title row: the column's titles, wrapped in its width
        const int c = logicalIndex + model.FixedCols();
        const QVariant font = model.headerData(logicalIndex, Qt::Horizontal, Qt::FontRole);
        if (font.canConvert<QFont>())
            painter->setFont(qvariant_cast<QFont>(font));
        DrawHeaderCell(painter, rect, this, model.headerData(logicalIndex, Qt::Horizontal, Qt::BackgroundRole));
        if (c < model.Cols())
            DrawHeaderText(painter, rect, TitleOf(model, c),
                           model.headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole),
                           model.headerData(logicalIndex, Qt::Horizontal, Qt::ForegroundRole), palette());
    } else {
        // a data row's fixed cells, each in its own column's width
        const int r = logicalIndex + model.FixedRows();
        int x = rect.left();
        // The test of r keeps a section past the model's last row from reading cells that do not
        // exist.
        for (int c = 0; c < model.FixedCols() && r < model.Rows(); ++c) {
            // A column without width is skipped and takes no room: widths 40, 0, 60 put cells at 0
            // and 40 from the left edge. CGridCorner::paintEvent steps the same way, which keeps
            // titles above their columns; change both together.
            const int w = m_pGrid->GetShownColPixels(c);
            if (w <= 0)
                continue;
            const QRect cell(x, rect.top(), w, rect.height());
            DrawHeaderCell(painter, cell, this, model.CellData(r, c, Qt::BackgroundRole));
            const QVariant font = model.CellData(r, c, Qt::FontRole);
            if (font.canConvert<QFont>())
                painter->setFont(qvariant_cast<QFont>(font));
            DrawHeaderText(painter, cell, model.Text(r, c), model.CellData(r, c, Qt::TextAlignmentRole),
                           model.CellData(r, c, Qt::ForegroundRole), palette());
            x += w;
        }
    }
    painter->restore();
}

CGridCorner::CGridCorner(CGridCtrl* grid, QWidget* parent) : QWidget(parent), m_pGrid(grid) {}

void CGridCorner::paintEvent(QPaintEvent*)
{
    const CGridModel& model = *ModelOf(m_pGrid);
    QPainter painter(this);
    int x = 0;
    for (int c = 0; c < model.FixedCols(); ++c) {
        const int w = m_pGrid->GetShownColPixels(c);
        if (w <= 0)
            continue;
        const QRect cell(x, 0, w, height());
        // Row 0 gives the colours for the whole corner cell, though its text joins the titles of
        // the fixed rows.
        DrawHeaderCell(&painter, cell, this, model.CellData(0, c, Qt::BackgroundRole));
        DrawHeaderText(&painter, cell, TitleOf(model, c), QVariant(int(Qt::AlignCenter)),
                       model.CellData(0, c, Qt::ForegroundRole), palette());
        x += w;
    }
    // What the fixed columns leave of the width is filled as a plain header cell, so no bare strip
    // shows.
    if (x < width())
        DrawHeaderCell(&painter, QRect(x, 0, width() - x, height()), this, QVariant());
}

// ---- the view ----------------------------------------------------------------------------

CGridView::CGridView(CGridCtrl* grid) : QTableView(grid), m_pGrid(grid)
{
    // The headers are replaced first, because the settings further down apply to whichever headers
    // are installed at that time.
    setHorizontalHeader(new CGridHeader(Qt::Horizontal, grid));
    setVerticalHeader(new CGridHeader(Qt::Vertical, grid));
    setCornerButtonEnabled(false);
    // updateGeometries uses the corner without a null check, so it has to exist from construction
    // on. As a child of the view it is deleted with it.
    m_pCorner = new CGridCorner(grid, this);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setTabKeyNavigation(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The smallest size a style would impose is lowered to 1 pixel, so that very narrow columns
    // and low rows keep the size they are given.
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
    // Cleared before the owner is told: a handler of ENDEDIT finds no cell being edited, and a
    // closeEditor reached again from that handler sends no second notice.
    m_idEditing = CCellID();
    if (cell.IsValid())
        m_pGrid->NotifyParent(cell.row, cell.col, GRIDN_ENDEDIT);
    QTableView::closeEditor(editor, hint);
}

void CGridView::updateGeometries()
{
    // The base class places the two headers, so it must run before their geometry is read.
    QTableView::updateGeometries();
    const QHeaderView* top = horizontalHeader();
    const QHeaderView* left = verticalHeader();
    // A left bar 80 wide and a title bar 30 high give a corner of 80 by 30.
    m_pCorner->setGeometry(left->x(), top->y(), left->width(), top->height());
    // isHidden tells only whether a bar was itself hidden, so the answer also holds before the
    // window is shown; isVisible would be false then.
    m_pCorner->setVisible(!top->isHidden() && !left->isHidden());
    m_pCorner->raise();
    m_pCorner->update();
}

void CGridView::focusInEvent(QFocusEvent* event)
{
    // A view without a current cell makes its first cell current when it takes the focus
    // other than by a click. That is nobody's choice: the grid keeps its own focus cell
    // (none at opening) and says nothing; the first key or click enters a cell.
    const QModelIndex before = currentIndex();
    // A count and not a flag, so that nested focus events leave it balanced. It is above zero just
    // while the base class handles the focus.
    ++m_pGrid->m_nQuietFocus;
    QTableView::focusInEvent(event);
    --m_pGrid->m_nQuietFocus;
    // If the base class did move the current cell, the view is put back on the grid's own focus
    // cell.
    if (currentIndex() != before)
        m_pGrid->SelectViewCell(m_pGrid->m_idFocus, false);
}

void CGridView::keyPressEvent(QKeyEvent* event)
{
    // While an editor is open, Return belongs to it. Otherwise it tries to edit the current cell,
    // and when edit refuses, the key takes its usual way through the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState
        && currentIndex().isValid()) {
        if (edit(currentIndex(), QAbstractItemView::EditKeyPressed, event))
            return;
    }
    QTableView::keyPressEvent(event);
}

/*
 * Extends QTreeWidget into a one-column tree with indexed item icons, state images that spread
 * through a branch, label editing, selection changes the owner can refuse, and its own
 * mouse-driven dragging of branches. A press records a candidate, movement past the threshold
 * turns it into a drag, and the release asks TreeDrag for the outcome and moves the branch by
 * copying it and deleting the original. Two timers serve the drag, one expanding the item under a
 * resting mouse and one scrolling near the edges. Dragged, target and highlighted items are kept
 * as persistent indexes, so a tree refilled in mid-drag leaves them invalid instead of dangling.
 * The delegate draws the icons and reports accepted labels, and the owner follows drags and edits
 * through TreeExNotify.
 */
#include "common/TreeCtrlEx.h"

#include "common/TreeDragRules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

// Draws the images of the owner's image lists and keeps Enter, Escape and Insert inside
// the label editor (Insert accepts like Enter), so that they never reach the dialog.
class CTreeExDelegate : public QStyledItemDelegate {
public:
    // The tree is also the delegate's parent and so owns it, which keeps m_tree valid for the
    // delegate's whole life.
    explicit CTreeExDelegate(CTreeCtrlEx* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base fills the option first, so that the icon set below replaces whatever it put
        // there.
        QStyledItemDelegate::initStyleOption(option, index);
        const QTreeWidgetItem* item = m_tree->itemFromIndex(index);
        if (!item)
            return;
        const QIcon icon = m_tree->ItemIcon(item, option->state & QStyle::State_Selected);
        if (!icon.isNull()) {
            option->icon = icon;
            option->features |= QStyleOptionViewItem::HasDecoration;
            // The size is taken from the icon itself, since a state image joined with an item
            // image is wider than an ordinary icon.
            const QList<QSize> sizes = icon.availableSizes();
            if (!sizes.isEmpty())
                option->decorationSize = sizes.first();
        }
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        // A key can arrive first as ShortcutOverride and then as KeyPress. Accepting the first
        // keeps shortcuts from taking it; only the second acts, so the label is not committed
        // twice.
        if (editor && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool accept = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Insert;
            const bool cancel = key == Qt::Key_Escape;
            if (accept || cancel) {
                event->accept();
                if (event->type() == QEvent::KeyPress) {
                    // The commit must come before the close: it leads to setModelData, which still
                    // needs the editor's text.
                    if (accept)
                        emit commitData(editor);
                    emit closeEditor(editor, accept ? QAbstractItemDelegate::NoHint
                                                    : QAbstractItemDelegate::RevertModelCache);
                }
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    // An accepted label: stored without surrounding blanks (leading blanks would change
    // the item's depth in its tree file); an empty label keeps the old text, as Escape.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit) {
            QStyledItemDelegate::setModelData(editor, model, index);
            m_tree->LabelAccepted();
            return;
        }
        const QString text = edit->text().trimmed();
        // Returning before LabelAccepted means that an emptied label sends no TREEEX_ENDEDIT.
        if (text.isEmpty())
            return;
        model->setData(index, text, Qt::EditRole);
        m_tree->LabelAccepted();
    }

private:
    CTreeCtrlEx* m_tree;
};

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own drag and drop and its auto-scroll are switched off, because the mouse handlers and
    // OnScrollTimer below do that work.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setAutoScroll(false);
    setItemDelegate(new CTreeExDelegate(this));

    // Each mouse move restarts this single-shot timer, so it fires only after the mouse has rested
    // for the whole interval.
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(TreeDrag::HOVER_EXPAND_MS);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CTreeCtrlEx::OnHoverTimer);
    m_scrollTimer.setInterval(TreeDrag::AUTOSCROLL_MS);
    connect(&m_scrollTimer, &QTimer::timeout, this, &CTreeCtrlEx::OnScrollTimer);
}

CTreeCtrlEx::~CTreeCtrlEx() = default;

// The clock starts at the first call and is shared by all the trees. Only differences between two
// readings mean anything.
qint64 CTreeCtrlEx::Ticks() const
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// ---- Copying ----------------------------------------------------------------------------

QTreeWidgetItem* CTreeCtrlEx::CopyItem(QTreeWidgetItem* item, QTreeWidgetItem* parent, QTreeWidgetItem* after)
{
    // The copy goes right behind "after" when that is a child of the given parent, or a top-level
    // item when the parent is null: behind index 2 it lands at 3. Otherwise it is appended.
    if (!item)
        return nullptr;
    auto* copy = new QTreeWidgetItem(item->type());
    *copy = *item; // data of every column and role, and the flags; no children
    if (parent) {
        const int at = after && after->parent() == parent ? parent->indexOfChild(after) + 1 : parent->childCount();
        parent->insertChild(at, copy);
    } else {
        const int at = after && !after->parent() ? indexOfTopLevelItem(after) + 1 : topLevelItemCount();
        insertTopLevelItem(at, copy);
    }
    // The state bits came along with the data, but the new ancestors have not taken them into
    // account. Setting the same state again makes SetCheckState work out their images; a state
    // image of 0 leaves them alone.
    const unsigned state = copy->data(0, TVR_STATE).toUInt();
    SetCheckState(copy, state & TVIS_STATEIMAGEMASK, TVIS_STATEIMAGEMASK, true);
    return copy;
}

// Children are appended one by one, which keeps their order. The parent must not lie inside the
// item's own branch: the recursion would then meet its own copies and never end.
QTreeWidgetItem* CTreeCtrlEx::CopyBranch(QTreeWidgetItem* item, QTreeWidgetItem* parent, QTreeWidgetItem* after)
{
    QTreeWidgetItem* copy = CopyItem(item, parent, after);
    if (!copy)
        return nullptr;
    for (int i = 0; i < item->childCount(); ++i)
        CopyBranch(item->child(i), copy, nullptr);
    // Expansion belongs to the view and is not part of the copied item data, so it is carried over
    // by hand once the children are in place.
    copy->setExpanded(item->isExpanded());
    return copy;
}

// ---- State images -----------------------------------------------------------------------

int CTreeCtrlEx::StateImage(const QTreeWidgetItem* item)
{
    // The image index sits in the state word from bit 12 upwards: 0x2000 gives 2. Zero means no
    // state image, and a null item gives zero too.
    return item ? int((item->data(0, TVR_STATE).toUInt() & TVIS_STATEIMAGEMASK) >> 12) : 0;
}

// Overwrites the image of the whole branch below the item, including descendants that had none.
// The other state bits are kept.
void CTreeCtrlEx::SpreadStateImage(QTreeWidgetItem* item, int index)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        const unsigned s = child->data(0, TVR_STATE).toUInt();
        child->setData(0, TVR_STATE, (s & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(unsigned(index)));
        SpreadStateImage(child, index);
    }
}

// Changes only the bits in the mask, then carries a state image down the branch if asked, and
// always up through the ancestors. False is returned only for a null item.
bool CTreeCtrlEx::SetCheckState(QTreeWidgetItem* item, unsigned state, unsigned mask, bool children)
{
    if (!item)
        return false;
    const unsigned old = item->data(0, TVR_STATE).toUInt();
    item->setData(0, TVR_STATE, (old & ~mask) | (state & mask));
    const int index = int((state & mask & TVIS_STATEIMAGEMASK) >> 12);
    // No state image was set, so there is nothing to carry to children or parents.
    if (index == 0)
        return true;
    if (children)
        SpreadStateImage(item, index);
    // Climbs while all the siblings agree. If an item set to 3 has only siblings at 3, the parent
    // becomes 3 and the next level is examined; siblings without an image have no say.
    for (QTreeWidgetItem* it = item; it->parent(); it = it->parent()) {
        QTreeWidgetItem* parent = it->parent();
        bool differs = false;
        for (int i = 0; i < parent->childCount(); ++i) {
            const int sibling = StateImage(parent->child(i));
            if (sibling != 0 && sibling != index)
                differs = true;
        }
        if (differs) {
            // Once one level disagrees, every level above is mixed as well: with siblings at 3 and
            // 1, the parent and all its ancestors get image 2, except those that show none.
            // Nothing is left to climb for after that.
            for (QTreeWidgetItem* up = parent; up; up = up->parent())
                if (StateImage(up) != 0) {
                    const unsigned s = up->data(0, TVR_STATE).toUInt();
                    up->setData(0, TVR_STATE, (s & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(2));
                }
            break;
        }
        const unsigned s = parent->data(0, TVR_STATE).toUInt();
        parent->setData(0, TVR_STATE, (s & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(unsigned(index)));
    }
    return true;
}

// ---- Images -----------------------------------------------------------------------------

QList<QIcon> CTreeCtrlEx::MakeImageList(const QImage& strip, int imageWidth, const QColor& maskColour)
{
    QList<QIcon> icons;
    // A width of zero or less must be stopped here, since the cutting loop below would never
    // advance.
    if (strip.isNull() || imageWidth <= 0)
        return icons;
    QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = maskColour.rgb();
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        // Only the colour is compared, not the alpha, and matching pixels become fully transparent
        // throughout the strip.
        for (int x = 0; x < argb.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (mask & 0xFFFFFF))
                line[x] = qRgba(0, 0, 0, 0);
    }
    // A remainder narrower than one image is dropped: a strip 50 pixels wide cut at 16 gives three
    // icons and leaves 2 pixels.
    for (int x = 0; x + imageWidth <= argb.width(); x += imageWidth)
        icons << QIcon(QPixmap::fromImage(argb.copy(x, 0, imageWidth, argb.height())));
    return icons;
}

void CTreeCtrlEx::SetImageList(const QList<QIcon>& images)
{
    // Items hold only an index and the icon is looked up when a row is painted, so a repaint is
    // enough to show the new list.
    m_images = images;
    viewport()->update();
}

void CTreeCtrlEx::SetStateImageList(const QList<QIcon>& images)
{
    m_stateImages = images;
    viewport()->update();
}

// Yields the item's image, with the state image to its left if it has one. A selected item uses
// only its selected image and does not fall back to the normal one; a missing or out-of-range
// index means no image.
QIcon CTreeCtrlEx::ItemIcon(const QTreeWidgetItem* item, bool selected) const
{
    QIcon normal;
    const QVariant v = item->data(0, selected ? TVR_SELECTEDIMAGE : TVR_IMAGE);
    if (v.isValid() && v.toInt() >= 0 && v.toInt() < m_images.size())
        normal = m_images[v.toInt()];
    const int s = StateImage(item);
    // Index 0 stands for "no state image", so the first icon of the state list is never drawn.
    if (s <= 0 || s >= m_stateImages.size())
        return normal;
    // the state image stands left of the item's image, as the standard tree draws them
    const QIcon& state = m_stateImages[s];
    const QSize ss = state.availableSizes().value(0, QSize(13, 16));
    const QSize ns = normal.isNull() ? QSize(0, 0) : normal.availableSizes().value(0, QSize(16, 16));
    // Wide enough for both side by side and as high as the taller: a 13x16 state image and a 16x16
    // item image give 29x16.
    QPixmap pm(ss.width() + ns.width(), qMax(ss.height(), ns.height()));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    state.paint(&p, QRect(QPoint(0, 0), ss));
    if (!normal.isNull())
        normal.paint(&p, QRect(QPoint(ss.width(), 0), ns));
    p.end();
    return QIcon(pm);
}

// ---- Selection --------------------------------------------------------------------------

bool CTreeCtrlEx::AllowSelChange(QTreeWidgetItem* to)
{
    // The owner answers through a pointer to a local variable, so its slot must be connected
    // directly and set the flag before the emit returns. The current item, or none at all, is
    // allowed without asking. Only keyboard and mouse changes come through here; setCurrentItem
    // does not ask.
    QTreeWidgetItem* from = currentItem();
    if (!to || to == from)
        return true;
    bool refuse = false;
    emit SelChanging(to, from, &refuse);
    return !refuse;
}

QModelIndex CTreeCtrlEx::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTreeWidget::moveCursor(action, modifiers);
    // Handing back the current index turns a refused key press into no movement.
    if (next.isValid() && next != currentIndex() && !AllowSelChange(itemFromIndex(next)))
        return currentIndex();
    return next;
}

void CTreeCtrlEx::keyboardSearch(const QString& search)
{
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyboardSearch(search);
    QTreeWidgetItem* after = currentItem();
    if (after != before && before) {
        // the search has moved already; put the selection back when the owner refuses
        setCurrentItem(before);
        // The old item is current again at this point, so the owner is asked with the right
        // "from". An accepted search therefore changes the current item three times: there, back
        // and there again.
        if (AllowSelChange(after))
            setCurrentItem(after);
    }
}

// ---- Mouse ------------------------------------------------------------------------------

void CTreeCtrlEx::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_dwLastDown = Ticks();
        m_ptPress = e->position().toPoint();
        QTreeWidgetItem* hit = itemAt(m_ptPress);
        // A refused press does not reach the base class, so it neither selects the item nor starts
        // a drag.
        if (hit && !AllowSelChange(hit)) {
            m_bDragCandidate = false;
            return;
        }
        m_bDragCandidate = hit && m_bDragEnabled;
    }
    QTreeWidget::mousePressEvent(e);
}

// Moves go to a running drag first, then to the decision whether a drag begins; only moves without
// the left button reach the base class.
void CTreeCtrlEx::mouseMoveEvent(QMouseEvent* e)
{
    m_hoverTimer.start();
    m_ptMouse = e->position().toPoint();
    if (m_bDragging) {
        DragMove(m_ptMouse);
        return;
    }
    if (e->buttons() & Qt::LeftButton) {
        if (m_bDragCandidate && (m_ptMouse - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
            m_bDragCandidate = false; // one chance per press, as the standard tree
            // The time since the press also has to satisfy TreeDrag. The dragged item is the one
            // under the press point, as the mouse may have left it by now.
            if (TreeDrag::DragMayStart(Ticks() - m_dwLastDown))
                BeginDrag(itemAt(m_ptPress));
        }
        return; // moving with the button down selects nothing
    }
    QTreeWidget::mouseMoveEvent(e);
}

// The release that ends a drag is not passed on, so the base class does not treat it as the end of
// a click.
void CTreeCtrlEx::mouseReleaseEvent(QMouseEvent* e)
{
    m_bDragCandidate = false;
    if (m_bDragging && e->button() == Qt::LeftButton) {
        EndDrag();
        return;
    }
    QTreeWidget::mouseReleaseEvent(e);
}

// ---- Dragging ---------------------------------------------------------------------------

QTreeWidgetItem* CTreeCtrlEx::ItemOf(const QPersistentModelIndex& index) const
{
    // A persistent index turns invalid when its row is removed, so an item deleted in the meantime
    // comes back as null.
    return index.isValid() ? itemFromIndex(QModelIndex(index)) : nullptr;
}

QTreeWidgetItem* CTreeCtrlEx::DragItem() const { return ItemOf(m_hDragItem); }
QTreeWidgetItem* CTreeCtrlEx::DropItem() const { return ItemOf(m_hDropItem); }
QTreeWidgetItem* CTreeCtrlEx::DropHighlight() const { return ItemOf(m_hDropHilite); }

void CTreeCtrlEx::SetDropHighlight(QTreeWidgetItem* item)
{
    const QPersistentModelIndex index = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
    // Called on every mouse move of a drag, so it repaints only when the highlighted item really
    // changes.
    if (index != m_hDropHilite) {
        m_hDropHilite = index;
        viewport()->update();
    }
}

void CTreeCtrlEx::SetDropTarget(QTreeWidgetItem* item)
{
    m_hDropItem = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
}

// An item with neither text nor icon gives a null pixmap, which BeginDrag takes as a refusal. With
// an icon, a text 40 pixels wide gives 18 + 40 + 6 = 64 pixels.
QPixmap CTreeCtrlEx::DragPixmap(const QTreeWidgetItem* item) const
{
    const QString text = item->text(0);
    const QIcon icon = ItemIcon(item, false);
    if (text.isEmpty() && icon.isNull())
        return {};
    const QFontMetrics fm(font());
    const int iconWidth = icon.isNull() ? 0 : 18;
    QPixmap pm(iconWidth + fm.horizontalAdvance(text) + 6, qMax(fm.height() + 2, 18));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setOpacity(0.7);
    if (!icon.isNull())
        icon.paint(&p, QRect(1, (pm.height() - 16) / 2, 16, 16));
    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(iconWidth + 3, 0, pm.width() - iconWidth - 3, pm.height()), Qt::AlignVCenter | Qt::AlignLeft,
               text);
    return pm;
}

bool CTreeCtrlEx::BeginDrag(QTreeWidgetItem* item)
{
    if (!item || !m_bDragEnabled || m_bDragging)
        return false;
    const QPixmap image = DragPixmap(item);
    if (image.isNull())
        return false; // no drag image: no drag
    // The owner reads the selected item's path at the start of the drag, so the dragged
    // item is the selected one.
    setCurrentItem(item);
    SetDropTarget(nullptr);
    m_hDragItem = QPersistentModelIndex(indexFromItem(item));
    m_bDragging = true;
    // Made once and reused for later drags; the viewport owns it. It must let mouse events
    // through, because it lies close to the pointer and would otherwise catch them.
    if (!m_pDragImage) {
        m_pDragImage = new QLabel(viewport());
        m_pDragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_pDragImage->setPixmap(image);
    m_pDragImage->resize(image.size());
    m_pDragImage->move(m_ptMouse - QPoint(TreeDrag::HOT_SPOT, TreeDrag::HOT_SPOT));
    m_pDragImage->show();
    m_nScrollTicks = 0;
    m_scrollTimer.start();
    // Sent last, so that a slot already finds DragItem() set and the drag running.
    emit TreeExNotify(TREEEX_BEGINDRAG);
    return true;
}

void CTreeCtrlEx::DragMove(const QPoint& pos)
{
    m_ptMouse = pos;
    if (!m_bDragging)
        return;
    if (m_pDragImage)
        m_pDragImage->move(pos - QPoint(TreeDrag::HOT_SPOT, TreeDrag::HOT_SPOT));
    // Over empty space the last item hit stays both highlighted and the target.
    if (QTreeWidgetItem* hit = itemAt(pos)) {
        SetDropHighlight(hit);
        SetDropTarget(hit);
    }
    // close to the control's left edge the drop goes to the top level (the highlight stays)
    if (pos.x() + viewport()->geometry().left() < TreeDrag::TOP_LEVEL_MARGIN)
        SetDropTarget(nullptr);
}

// The order matters: the drag is marked finished and its timers stopped before the tree changes,
// and the items are fetched before their indexes are cleared.
void CTreeCtrlEx::EndDrag()
{
    if (!m_bDragging)
        return;
    m_bDragging = false;
    m_scrollTimer.stop();
    m_hoverTimer.stop();
    if (m_pDragImage)
        m_pDragImage->hide();
    SetDropHighlight(nullptr);

    QTreeWidgetItem* dragged = DragItem();
    QTreeWidgetItem* target = DropItem();
    m_hDragItem = QPersistentModelIndex();
    m_hDropItem = QPersistentModelIndex();
    if (!dragged)
        return; // the dragged branch went away during the drag (the tree was refilled)

    switch (TreeDrag::DecideDrop(dragged, target, topLevelItemCount() == 1)) {
    case TreeDrag::DropOutcome::Move: {
        // A null target means the top level, where CopyBranch appends the branch as the last item.
        if (target)
            target->setExpanded(true);
        QTreeWidgetItem* copy = CopyBranch(dragged, target, nullptr);
        // Deleted only after copying, since the copy reads from it. The move creates new items, so
        // pointers the owner kept into the old branch are no longer valid.
        delete dragged;
        setCurrentItem(copy);
        break;
    }
    case TreeDrag::DropOutcome::NoChange:
    case TreeDrag::DropOutcome::RefusedInside:
    case TreeDrag::DropOutcome::RefusedTopLevel:
        // Nothing moves. The hover may have selected another item during the drag; the
        // dragged item is selected again so that the owner's path before and after agree.
        setCurrentItem(dragged);
        break;
    }
    // Sent for refused and unchanged drops too, but not when the dragged item has vanished.
    // DragItem() and DropItem() are already null by now.
    emit TreeExNotify(TREEEX_DROPPED);
}

// Without a drag a resting mouse does nothing. During one, the item under it is selected and
// opened so that its children can be reached as targets.
void CTreeCtrlEx::OnHoverTimer()
{
    m_hoverTimer.stop();
    QTreeWidgetItem* hit = itemAt(m_ptMouse);
    if (hit && m_bDragging) {
        setCurrentItem(hit);
        hit->setExpanded(true);
    }
}

void CTreeCtrlEx::OnScrollTimer()
{
    // Counted on each tick, because ScrollsOnTick decides from this number whether the current
    // step scrolls.
    ++m_nScrollTicks;
    if (!m_bDragging)
        return;
    const TreeDrag::ScrollStep s = TreeDrag::AutoScrollStep(m_ptMouse.y(), 0, viewport()->height());
    if (!TreeDrag::ScrollsOnTick(s, m_nScrollTicks))
        return;
    QTreeWidgetItem* first = itemAt(QPoint(1, 1));
    if (!first)
        return;
    QTreeWidgetItem* target = first;
    // Scrolling down, the target is the last full row: a 200-pixel viewport with 20-pixel rows
    // holds 10, so it goes 9 rows below the first. Scrolling up, it is the first row itself.
    // Either is chosen before the view moves.
    if (s.direction > 0) {
        const int rowHeight = qMax(1, visualItemRect(first).height());
        const int fullRows = qMax(1, viewport()->height() / rowHeight);
        for (int i = 0; i < fullRows - 1; ++i) {
            QTreeWidgetItem* below = itemBelow(target);
            if (!below)
                break;
            target = below;
        }
    }
    if (m_pDragImage)
        m_pDragImage->hide();
    verticalScrollBar()->triggerAction(s.direction < 0 ? QAbstractSlider::SliderSingleStepSub
                                                       : QAbstractSlider::SliderSingleStepAdd);
    SetDropHighlight(target);
    SetDropTarget(target);
    if (m_pDragImage)
        m_pDragImage->show();
}

void CTreeCtrlEx::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Painted before the base draws the row, so the half-transparent colour lies beneath the text
    // and icon.
    if (m_hDropHilite.isValid() && QModelIndex(m_hDropHilite) == index) {
        QColor c = palette().color(QPalette::Highlight);
        c.setAlpha(110);
        painter->fillRect(option.rect, c);
    }
    QTreeWidget::drawRow(painter, option, index);
}

// ---- Label editing ----------------------------------------------------------------------

void CTreeCtrlEx::SetEditLabels(bool enabled)
{
    // This governs only edits the user starts by a click or key; EditLabel works even when they
    // are switched off.
    setEditTriggers(enabled ? (QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed)
                            : QAbstractItemView::NoEditTriggers);
}

// With no item given, the current one is edited; with neither, nothing happens.
void CTreeCtrlEx::EditLabel(QTreeWidgetItem* item)
{
    if (!item)
        item = currentItem();
    if (!item)
        return;
    if (item != currentItem())
        setCurrentItem(item);
    edit(indexFromItem(item), QAbstractItemView::AllEditTriggers, nullptr);
}

bool CTreeCtrlEx::IsEditingLabel() const
{
    return state() == QAbstractItemView::EditingState;
}

bool CTreeCtrlEx::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // An editor must not open during a drag, since the drop may delete the item being edited.
    if (m_bDragging || !index.isValid())
        return false;
    // AllEditTriggers is what an edit started from code carries, so it passes whatever the
    // configured triggers are.
    const bool allowed = trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger);
    if (!allowed || state() == QAbstractItemView::EditingState)
        return QTreeWidget::edit(index, trigger, event);
    QTreeWidgetItem* item = itemFromIndex(index);
    // Tree items are not editable by default and the base class would refuse them, so the flag is
    // added when an edit is first wanted.
    if (item && !(item->flags() & Qt::ItemIsEditable))
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (!QTreeWidget::edit(index, trigger, event))
        return false;
    // a click on the selected item only arms a delayed edit; the owner hears of the edit
    // when the editor opens
    if (state() == QAbstractItemView::EditingState)
        emit TreeExNotify(TREEEX_BEGINEDIT);
    return true;
}

// The delegate calls this after the model has the new text, so the owner can read it from the
// item. A cancelled edit sends nothing, so a TREEEX_BEGINEDIT need not be followed by a
// TREEEX_ENDEDIT.
void CTreeCtrlEx::LabelAccepted()
{
    emit TreeExNotify(TREEEX_ENDEDIT);
}

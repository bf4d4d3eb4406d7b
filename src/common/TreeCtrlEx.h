#pragma once
// The tree control of the category trees: a QTreeWidget (so the category tree loader
// fills it) that moves whole branches by dragging them with the mouse, opens the item the
// cursor rests on during a drag, scrolls near its edges while dragging, keeps Enter,
// Escape and Insert in the label editor, copies items and branches, and tells its owner
// before and after each label edit and drag (TreeExNotify, codes TREEEX_*).
//
// Items carry their image indexes in TVR_IMAGE / TVR_SELECTEDIMAGE (as the category tree
// loader sets them), their item data in TVR_DATA and their state bits in TVR_STATE (state
// image index in the bits 0xF000). The images come from the lists the owner sets.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QTimer>
#include <QTreeWidget>

class QLabel;

// The notification to the owner, with its codes (the signal's argument).
constexpr int WM_TREEEX_NOTIFY = 0x0040;
enum : int {
    TREEEX_BEGINEDIT = 0, // label editing of the selected item begins
    TREEEX_ENDEDIT = 1,   // an edited label was accepted and stored (not after Escape)
    TREEEX_BEGINDRAG = 2, // a branch drag begins; the dragged item is selected
    TREEEX_DROPPED = 3,   // the drag ended; the moved branch's new top item (or, when
                          // nothing moved, the dragged item) is selected
};

enum TreeItemRole : int {
    TVR_IMAGE = Qt::UserRole,
    TVR_SELECTEDIMAGE = Qt::UserRole + 1,
    TVR_DATA = Qt::UserRole + 2,
    TVR_STATE = Qt::UserRole + 3,
};
constexpr unsigned TVIS_STATEIMAGEMASK = 0xF000;
constexpr unsigned INDEXTOSTATEIMAGEMASK(unsigned i) { return i << 12; }

class CTreeCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);
    ~CTreeCtrlEx() override;
    using QTreeWidget::edit;

    // ---- Copying ------------------------------------------------------------------------
    // Inserts a copy of one item (text, images, item data, state image, flags) under
    // parent (nullptr = the top level), after `after` (nullptr = as the last child).
    QTreeWidgetItem* CopyItem(QTreeWidgetItem* item, QTreeWidgetItem* parent, QTreeWidgetItem* after = nullptr);
    // Copies an item with all its descendants, children in their order; returns the copy
    // of item.
    QTreeWidgetItem* CopyBranch(QTreeWidgetItem* item, QTreeWidgetItem* parent, QTreeWidgetItem* after = nullptr);

    // ---- State images -------------------------------------------------------------------
    // Sets the state bits of an item (state within mask). When the new state image index is
    // not 0: with children, every descendant takes it too; then each parent whose children
    // all carry that index takes it, and where siblings differ every ancestor with a state
    // image takes index 2. Children without a state image do not count.
    bool SetCheckState(QTreeWidgetItem* item, unsigned state, unsigned mask, bool children);
    static int StateImage(const QTreeWidgetItem* item);

    // ---- Images -------------------------------------------------------------------------
    void SetImageList(const QList<QIcon>& images);      // indexed by TVR_IMAGE / TVR_SELECTEDIMAGE
    void SetStateImageList(const QList<QIcon>& images); // indexed by the state image index
    QIcon ItemIcon(const QTreeWidgetItem* item, bool selected) const;
    // The images of a bitmap strip, imageWidth pixels each, maskColour transparent.
    static QList<QIcon> MakeImageList(const QImage& strip, int imageWidth, const QColor& maskColour);

    // ---- Dragging -----------------------------------------------------------------------
    // Trees whose screen does not allow moving branches switch dragging off.
    void SetDragEnabled(bool enabled) { m_bDragEnabled = enabled; }
    bool IsDragEnabled() const { return m_bDragEnabled; }
    bool IsDragging() const { return m_bDragging; }
    QTreeWidgetItem* DragItem() const;
    QTreeWidgetItem* DropItem() const; // nullptr: the top level
    QTreeWidgetItem* DropHighlight() const;

    // The steps of a drag, run by the mouse handlers (public so that they can be driven
    // without a pointing device). Positions are viewport coordinates.
    bool BeginDrag(QTreeWidgetItem* item);
    void DragMove(const QPoint& pos);
    void EndDrag();
    // Timer handlers: the hover timer (opens the item under the cursor while dragging) and
    // one tick of the autoscroll timer.
    void OnHoverTimer();
    void OnScrollTimer();
    int ScrollTicks() const { return m_nScrollTicks; }
    bool IsScrollTimerActive() const { return m_scrollTimer.isActive(); }

    // ---- Label editing ------------------------------------------------------------------
    // Label editing by click and F2, as the screen allows (off at first); EditLabel starts
    // editing an item (the selected one when none is given) whatever that setting.
    void SetEditLabels(bool enabled);
    void EditLabel(QTreeWidgetItem* item = nullptr);
    bool IsEditingLabel() const;

signals:
    // The notification to the owner; code is one of TREEEX_*.
    void TreeExNotify(int code);
    // The user is about to select another item (mouse or keyboard); set *refuse to keep
    // the current one.
    void SelChanging(QTreeWidgetItem* newItem, QTreeWidgetItem* oldItem, bool* refuse);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyboardSearch(const QString& search) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Milliseconds of a steady clock; the drag delay is measured with it.
    virtual qint64 Ticks() const;

private:
    friend class CTreeExDelegate;
    bool AllowSelChange(QTreeWidgetItem* to);
    void SetDropHighlight(QTreeWidgetItem* item);
    void SetDropTarget(QTreeWidgetItem* item);
    QPixmap DragPixmap(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemOf(const QPersistentModelIndex& index) const;
    void SpreadStateImage(QTreeWidgetItem* item, int index);
    void LabelAccepted();

    bool m_bDragEnabled = true;
    bool m_bDragging = false;
    bool m_bDragCandidate = false;
    QPersistentModelIndex m_hDragItem;
    QPersistentModelIndex m_hDropItem; // invalid: the top level
    QPersistentModelIndex m_hDropHilite;
    QLabel* m_pDragImage = nullptr;
    qint64 m_dwLastDown = 0;
    QPoint m_ptPress;
    QPoint m_ptMouse;
    QTimer m_hoverTimer;
    QTimer m_scrollTimer;
    int m_nScrollTicks = 0;
    QList<QIcon> m_images;
    QList<QIcon> m_stateImages;
};

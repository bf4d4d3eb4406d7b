#pragma once
// CGfxOutBarCtrl: the navigation column at the left of the main window. A stack of
// folder buttons, one open, whose items (icon and caption) name the screens. Content and
// state live in COutbarModel; this widget paints, hit-tests and runs the mouse work
// (press, drag, scroll arrows, hover, context menu, rename box, folder slide, selection
// animation).
//
// The owner listens to OutBarEvent(code, param, info, answer), emitted synchronously:
//   1 OBE_ITEMCLICK      param = item index of the open folder
//   2 OBE_ITEMRENAMED    info->index, info->text
//   3 OBE_FOLDERRENAMED  info->index, info->text
//   4 OBE_ITEMMOVE       info->folder (open folder), info->item (dragged item)
//   5 OBE_FOLDERSELECTED param = folder index (also after the owner's own SelectFolder)
// For codes 2, 3 and 4 *answer starts at 1 (the change takes effect); a receiver sets it
// to 0 to refuse. Connect with a direct connection (the default within one thread).
//
// Typical set-up by the owner:
//   bar->CreateBar(OBF_ALL);
//   bar->AttachImageList(CGfxOutBarCtrl::StandardImageList(2), 2);
//   bar->AttachImageList(CGfxOutBarCtrl::StandardImageList(1), 1);
//   bar->m_nSlideDelay = 10; bar->SetSelectionAnimation(200);
//   OutbarLayoutRules::FillModel(bar->Model(), layout);   // or AppendFolder/InsertFolderItem
//   bar->SelectFolder(0);

#include "core/OutbarModel.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <memory>

#include <cstdint>

class CGfxOutBarCtrl;

// The rename box over a folder button or an item caption.
class COutBarLabelEdit : public QTextEdit {
    Q_OBJECT
public:
    enum Kind { KindItem = 2, KindFolder = 3 };
    COutBarLabelEdit(CGfxOutBarCtrl* bar, int kind, int index, bool singleLine, const QRect& rect,
                     const QString& text, bool centred);
    int Kind_() const { return m_nKind; }
    int Index() const { return m_nIndex; }
    // Closes the box; unless cancelled, a non-empty text goes to the bar.
    void Finish(bool cancelled);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Grow();

    QPointer<CGfxOutBarCtrl> m_bar;
    int m_nKind;
    int m_nIndex;
    bool m_bSingleLine;
    bool m_bFinished = false;
};

class COutBarPopupMenu;

class CGfxOutBarCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CGfxOutBarCtrl(QWidget* parent = nullptr);
    ~CGfxOutBarCtrl() override;

    // ---- Owner's operations ------------------------------------------------------------
    bool CreateBar(unsigned flags);
    int AppendFolder(const QString& name, std::intptr_t data);
    int InsertFolderItem(int folder, int position, const QString& text, int image, std::intptr_t data);
    void SelectFolder(int folder);
    // kind 1 = small icons (16×16), 2 = large icons (32×32); returns the previous list of
    // that kind (empty for another kind).
    QList<QPixmap> AttachImageList(const QList<QPixmap>& list, int kind);
    void SetSelectionAnimation(int periodMs);
    QString GetFolderItemText(int item) const;
    void SetSmallIcons(bool on);
    bool HasSmallIcons() const { return m_model.HasSmallIcons(); }
    int FolderCount() const { return m_model.FolderCount(); }
    int ItemCount() const { return m_model.ItemCount(); }
    void DeleteFolder(int folder);
    void DeleteItem(int item);
    void BeginFolderRename(int folder);
    void BeginItemRename(int item);
    int HitTestBar(const QPoint& point, int& index) const;
    // The context menu for a hit (kind and index of HitTestBar), ready to be tracked:
    // entries, toolbar pictures and the enabled state of each command.
    std::unique_ptr<COutBarPopupMenu> BuildContextMenu(int kind);

    COutbarModel& Model() { return m_model; }
    const COutbarModel& Model() const { return m_model; }

    // Icons drawn from the style's standard pictures: kind 2 gives the seven 32×32 icons,
    // kind 1 the twelve 16×16 icons of the bar.
    static QList<QPixmap> StandardImageList(int kind);

    // Milliseconds to wait after each step of the folder slide (negative: no slide).
    int m_nSlideDelay = 10;

    // The rename box's result (called by COutBarLabelEdit).
    void OnLabelEditDone(int kind, int index, const QString& text);

signals:
    void OutBarEvent(int code, int param, OutBarEventInfo* info, long* answer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Press { None, Folder, Item, UpArrow, DownArrow };

    // ---- Geometry ------------------------------------------------------------------
    // The open folder, first visible item and items the geometry works on: the model's,
    // or another folder's while the pictures of a folder slide are drawn.
    int GeomOpen() const;
    int GeomFirst() const;
    const COutBarItem* GeomItem(int item) const;
    int GeomCount() const;
    QRect FolderRect(int folder) const;
    QRect ItemAreaRect() const;
    QSize IconSize(int item) const;
    QSize CaptionSize(int item) const;
    QSize ItemCellSize(int item) const;
    int Spacing() const;
    // y of the item before scrolling, and the scroll offset.
    int ItemTop(int item) const;
    int ScrollOffset() const;
    QRect ItemCellRect(int item) const;
    QRect ItemIconRect(int item) const;
    QRect ItemLabelRect(int item) const;
    int LastVisibleItem() const;
    int ArrowSide() const;
    QRect UpArrowRect() const;
    QRect DownArrowRect() const;
    bool CanScrollDown() const;
    // The drop target under the point during a drag: item index, item count (after the
    // last one), or -1.
    int DropTargetAt(const QPoint& point) const;
    QRect DropMarkRect(int target, int& kind) const;

    // ---- Painting ------------------------------------------------------------------
    void PaintBar(QPainter& p);
    void PaintFolder(QPainter& p, int folder, bool pressed);
    void PaintItemArea(QPainter& p, const QRect& area);
    void PaintItem(QPainter& p, int item, const QPoint& iconShift = {});
    void PaintArrow(QPainter& p, const QRect& r, bool up, bool pressed);
    void PaintDropMark(QPainter& p);
    void PaintHover(QPainter& p);
    const QList<QPixmap>& CurrentImages() const;
    bool CurrentImagesAttached() const;
    // The whole bar drawn as it looks with another folder open.
    QPixmap RenderState(int open, int firstVisible);
    // A folder's button with that folder's items below it (the moving part of a slide).
    QPixmap RenderFolderPicture(int folder, int firstVisible);

    void SlideFolders(int from, int to);
    void EndArrowPress();
    void RunContextCommand(int id);
    long SendEvent(int code, int param, OutBarEventInfo* info);

    COutbarModel m_model;
    QColor m_crBackground, m_crEdge, m_crText, m_crFace, m_crHighlight, m_crDarkShadow;
    static constexpr int kFolderHeight = 22;
    static constexpr int kSmallIconGap = 4;
    static constexpr int kLargeIconGap = 3;
    static constexpr int kSmallSpacing = 10;
    static constexpr int kLargeSpacing = 8;
    static constexpr int kLeftMargin = 5;
    static constexpr int kTopMargin = 5;

    bool m_bUpArrow = false, m_bDownArrow = false, m_bUpPressed = false, m_bDownPressed = false;
    int m_nContextKind = OBHT_NOWHERE, m_nContextIndex = -1;
    int m_nHoverFolder = -1, m_nHoverItem = -1;
    bool m_bHoverPressed = false;
    int m_nDropTarget = -1;
    int m_nIconShiftItem = -1; // item drawn jiggled by the selection animation
    QPoint m_iconShift;

    Press m_press = Press::None;
    int m_nPressIndex = -1;
    bool m_bPressShown = false; // folder or arrow drawn pressed
    bool m_bDragging = false;
    bool m_bArrowHovered = false;

    QList<QPixmap> m_imlLarge, m_imlSmall;
    bool m_bLargeAttached = false, m_bSmallAttached = false;

    int m_nHoverTimer = 0, m_nScrollTimer = 0, m_nAnimTimer = 0;

    // Folder slide in progress: the two pictures and the moving edge.
    bool m_bSliding = false;
    QPixmap m_slideBase, m_slideMoving;
    int m_nSlideEdge = 0, m_nSlideClipBottom = 0;

    QPointer<COutBarLabelEdit> m_labelEdit;

    struct GeomOverride {
        bool active = false;
        int open = 0;
        int first = 0;
    } m_geom;
};

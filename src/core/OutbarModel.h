#pragma once
// The outlook bar's content and state, kept apart from its painting: folders with their
// items, the open folder, the first visible and the selected item, the flags word, the
// selection animation phase, and the events the bar sends to its owner.
//
// Events go to the owner through the event sink with the codes below (the window passes
// them on as its OutBarEvent signal). For codes 2, 3 and 4 the sink's nonzero answer
// lets the change take effect; the answer is ignored for 1 and 5.

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Window message of the bar's events (for reference; Qt code uses the signal).
constexpr unsigned WM_OUTBAR_EVENT = 0x046F;

enum : int {
    OBE_ITEMCLICK = 1,
    OBE_ITEMRENAMED = 2,
    OBE_FOLDERRENAMED = 3,
    OBE_ITEMMOVE = 4,
    OBE_FOLDERSELECTED = 5,
};

enum : unsigned {
    OBF_SMALLICONS = 0x0001,
    OBF_RENAMEFOLDERS = 0x0004,
    OBF_RENAMEITEMS = 0x0008,
    OBF_DELETEFOLDERS = 0x0010,
    OBF_DELETEITEMS = 0x0020,
    OBF_DRAGITEMS = 0x0080,
    OBF_SLIDEFOLDERS = 0x0100,
    OBF_SELECTIONFRAME = 0x0200,
    OBF_ALL = 0x03FC, // what the main frame creates the bar with
};

enum : int {
    OBHT_NOWHERE = -1,
    OBHT_FOLDER = 0,
    OBHT_ITEM = 1,
    OBHT_UPARROW = 2,
    OBHT_DOWNARROW = 3,
};

// Context-menu commands of the bar.
enum : int {
    ID_OUTBAR_LARGEICONS = 32771, // 大图标
    ID_OUTBAR_SMALLICONS = 32772, // 小图标
    ID_OUTBAR_RENAME = 50002,     // 改名
    ID_OUTBAR_DELETE = 50003,     // 删除
};

// Event record passed with codes 2, 3 and 4. Members an event does not name stay -1/empty.
struct OutBarEventInfo {
    int index = -1;
    QString text;
    int folder = -1;
    int item = -1;
};

struct COutBarItem {
    int image = -1;       // index into the image list of the current view (<0 = none)
    QString text;
    std::intptr_t data = 0;
};

struct COutBarFolder {
    QString name;
    std::intptr_t data = 0;
    std::vector<std::unique_ptr<COutBarItem>> items;
};

// One entry of the bar's context menu (id 0 = separator).
struct OutBarMenuEntry {
    int id = 0;
    QString text;
    bool operator==(const OutBarMenuEntry&) const = default;
};

class COutbarModel {
public:
    // (code, parameter = item or folder index, info for codes 2–4) → answer.
    using EventSink = std::function<long(int code, int param, OutBarEventInfo* info)>;

    COutbarModel();

    void SetEventSink(EventSink sink) { m_sink = std::move(sink); }
    unsigned Flags() const { return m_flags; }
    void SetFlags(unsigned flags) { m_flags = flags; }

    // ---- Content -------------------------------------------------------------------
    int AppendFolder(const QString& name, std::intptr_t data);
    // Inserts into the folder (which must exist); a position below 0 or beyond the item
    // count means the end. Returns the position used, or -1 for a folder that does not exist.
    int InsertFolderItem(int folder, int position, const QString& text, int image, std::intptr_t data);
    int FolderCount() const { return int(m_folders.size()); }
    int ItemCount() const { return ItemCount(m_nOpenFolder); } // of the open folder
    int ItemCount(int folder) const;
    const COutBarFolder* Folder(int folder) const;
    const COutBarItem* Item(int item) const; // of the open folder; null when invalid
    QString GetFolderName(int folder) const;
    // Caption of an item of the open folder; empty when the index is invalid.
    QString GetFolderItemText(int item) const;

    // Removes a folder with its items. When it was at or before the open folder, the
    // folder before it becomes the open one (the first folder when it was the first);
    // no event. Returns false for an invalid index.
    bool DeleteFolder(int folder);
    // Removes an item of the open folder; an invalid index is ignored (false).
    bool DeleteItem(int item);

    // ---- Open folder, scrolling, selection ------------------------------------------
    int OpenFolder() const { return m_nOpenFolder; }
    // Opens the folder: first visible item 0, no selected item, OBE_FOLDERSELECTED.
    void SelectFolder(int folder);
    int FirstVisible() const { return m_nFirstVisible; }
    void SetFirstVisible(int item) { m_nFirstVisible = item < 0 ? 0 : item; }
    bool ScrollUp(); // false when the first item is already the first visible one
    int SelectedItem() const { return m_nSelectedItem; }
    // A click released on an item: it becomes the selected item and the owner gets
    // OBE_ITEMCLICK. Returns the previously selected item.
    int ClickItem(int item);

    // ---- Renames and moves ----------------------------------------------------------
    // An empty text changes nothing and sends nothing. Otherwise the owner is asked
    // (OBE_FOLDERRENAMED / OBE_ITEMRENAMED); on a nonzero answer the text is stored.
    // True when the name changed.
    bool RenameFolder(int folder, const QString& text);
    bool RenameItem(int item, const QString& text);
    // A drag of item `item` of the open folder dropped before item `target`, or after the
    // last item when target equals the item count. Dropping on the dragged item itself
    // changes nothing (no event). Otherwise the owner is asked (OBE_ITEMMOVE); on a
    // nonzero answer the item is taken out and inserted before the target (at target − 1
    // when the target lay after it). True when the owner let the move happen.
    bool MoveItem(int item, int target);

    // ---- View -----------------------------------------------------------------------
    bool HasSmallIcons() const { return (m_flags & OBF_SMALLICONS) != 0; }
    // First visible item 0; true when the view changed.
    bool SetSmallIcons(bool on);

    // ---- Selection animation --------------------------------------------------------
    int AnimationPeriod() const { return m_nAnimationPeriod; }
    void SetAnimationPeriod(int ms) { m_nAnimationPeriod = ms > 0 ? ms : 0; }
    int AnimationPhase() const { return m_nAnimationPhase; }
    // One tick of the animation. When an item is selected the phase advances (past 10 it
    // becomes -1) and true is returned with the icon offset to draw in dx, dy: phase 0
    // (-1,+1), 1 (0,0), 2 (+1,+1), 3 (0,0); other phases return false (nothing to draw).
    bool TickAnimation(int& dx, int& dy);

    // ---- Context menu ---------------------------------------------------------------
    // The entries of the context menu for a hit kind (OBHT_*), in menu order.
    static QVector<OutBarMenuEntry> ContextMenuEntries(int hitKind, unsigned flags);
    // Whether a context-menu command is enabled in the current view.
    bool IsCommandEnabled(int id) const;

private:
    long Send(int code, int param, OutBarEventInfo* info);
    COutBarFolder* OpenFolderPtr();

    EventSink m_sink;
    unsigned m_flags = 0;
    std::vector<std::unique_ptr<COutBarFolder>> m_folders;
    int m_nOpenFolder = 1; // a new bar starts with folder 1; the owner opens the one to show
    int m_nFirstVisible = 0;
    int m_nSelectedItem = -1;
    int m_nAnimationPeriod = 0;
    int m_nAnimationPhase = 0;
};

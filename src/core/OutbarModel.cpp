/*
 * Holds the outlook bar's folders and items and applies user actions to them, with no drawing.
 * Most item operations work on the open folder, so changing it also resets scrolling and
 * selection. Renames and moves go in three steps: check the arguments, ask the owner through the
 * event sink, then check again and change, since the owner may alter the bar while answering.
 * Selecting a folder or clicking an item changes the state first and then only notifies.
 */
#include "core/OutbarModel.h"

COutbarModel::COutbarModel() = default;

long COutbarModel::Send(int code, int param, OutBarEventInfo* info)
{
    // Without a sink the answer is 0, so renames and moves are refused until an owner has set one.
    return m_sink ? m_sink(code, param, info) : 0;
}

COutBarFolder* COutbarModel::OpenFolderPtr()
{
    // The open index starts at 1 and SelectFolder stores what it is given, so it can point past
    // the folders; with fewer than two folders a new bar has no open one.
    if (m_nOpenFolder < 0 || m_nOpenFolder >= FolderCount())
        return nullptr;
    return m_folders[size_t(m_nOpenFolder)].get();
}

int COutbarModel::AppendFolder(const QString& name, std::intptr_t data)
{
    auto folder = std::make_unique<COutBarFolder>();
    folder->name = name;
    folder->data = data;
    m_folders.push_back(std::move(folder));
    return FolderCount() - 1;
}

int COutbarModel::InsertFolderItem(int folder, int position, const QString& text, int image, std::intptr_t data)
{
    if (folder < 0 || folder >= FolderCount())
        return -1;
    auto& items = m_folders[size_t(folder)]->items;
    // With three items, -1 and 7 both become 3, the end; 3 itself is accepted as it is.
    if (position < 0 || position > int(items.size()))
        position = int(items.size());
    auto item = std::make_unique<COutBarItem>();
    item->image = image;
    item->text = text;
    item->data = data;
    items.insert(items.begin() + position, std::move(item));
    return position;
}

int COutbarModel::ItemCount(int folder) const
{
    if (folder < 0 || folder >= FolderCount())
        return 0;
    return int(m_folders[size_t(folder)]->items.size());
}

const COutBarFolder* COutbarModel::Folder(int folder) const
{
    if (folder < 0 || folder >= FolderCount())
        return nullptr;
    return m_folders[size_t(folder)].get();
}

const COutBarItem* COutbarModel::Item(int item) const
{
    // Folder returns null for an open index out of range, so this lookup needs no range test of
    // its own for it.
    const COutBarFolder* f = Folder(m_nOpenFolder);
    if (!f || item < 0 || item >= int(f->items.size()))
        return nullptr;
    return f->items[size_t(item)].get();
}

QString COutbarModel::GetFolderName(int folder) const
{
    const COutBarFolder* f = Folder(folder);
    return f ? f->name : QString();
}

QString COutbarModel::GetFolderItemText(int item) const
{
    const COutBarItem* i = Item(item);
    return i ? i->text : QString();
}

bool COutbarModel::DeleteFolder(int folder)
{
    if (folder < 0 || folder >= FolderCount())
        return false;
    m_folders.erase(m_folders.begin() + folder);
    // Removing a folder behind the open one shifts nothing in front of it, so the open index,
    // scrolling and selection stay.
    if (folder <= m_nOpenFolder) {
        m_nOpenFolder = folder > 0 ? folder - 1 : 0;
        // Another folder's items are shown now: scrolling and selection start afresh, so
        // that nothing reads beyond the new folder's items.
        m_nFirstVisible = 0;
        m_nSelectedItem = -1;
    }
    return true;
}

bool COutbarModel::DeleteItem(int item)
{
    COutBarFolder* f = OpenFolderPtr();
    if (!f || item < 0 || item >= int(f->items.size()))
        return false;
    f->items.erase(f->items.begin() + item);
    // The selection follows its item: cleared when it was removed, moved up when an
    // earlier item was removed.
    if (m_nSelectedItem == item)
        m_nSelectedItem = -1;
    else if (m_nSelectedItem > item)
        --m_nSelectedItem;
    const int count = int(f->items.size());
    // Keeps the first visible index on an existing item: with five items and the last one at the
    // top, deleting it leaves four and the index drops from 4 to 3.
    if (m_nFirstVisible > 0 && m_nFirstVisible >= count)
        m_nFirstVisible = count > 0 ? count - 1 : 0;
    return true;
}

void COutbarModel::SelectFolder(int folder)
{
    // The state is complete before the event goes out, so an owner that queries the bar in its
    // handler sees the new folder.
    m_nOpenFolder = folder;
    m_nFirstVisible = 0;
    m_nSelectedItem = -1;
    Send(OBE_FOLDERSELECTED, folder, nullptr);
}

bool COutbarModel::ScrollUp()
{
    if (m_nFirstVisible <= 0)
        return false;
    --m_nFirstVisible;
    return true;
}

int COutbarModel::ClickItem(int item)
{
    // Saved before the change, because the caller gets the old selection back; it may be -1.
    const int previous = m_nSelectedItem;
    m_nSelectedItem = item;
    Send(OBE_ITEMCLICK, item, nullptr);
    return previous;
}

bool COutbarModel::RenameFolder(int folder, const QString& text)
{
    if (text.isEmpty() || folder < 0 || folder >= FolderCount())
        return false;
    OutBarEventInfo info;
    info.index = folder;
    info.text = text;
    // The name is still the old one while the owner is asked, so a handler can compare it with
    // info.text.
    if (Send(OBE_FOLDERRENAMED, folder, &info) == 0)
        return false;
    if (folder >= FolderCount()) // the owner may have changed the bar meanwhile
        return false;
    m_folders[size_t(folder)]->name = text;
    return true;
}

bool COutbarModel::RenameItem(int item, const QString& text)
{
    if (text.isEmpty() || !Item(item))
        return false;
    OutBarEventInfo info;
    info.index = item;
    info.text = text;
    if (Send(OBE_ITEMRENAMED, item, &info) == 0)
        return false;
    // The folder is fetched anew after the event, as the handler may have deleted it or opened
    // another; an older pointer could dangle.
    COutBarFolder* f = OpenFolderPtr();
    if (!f || item >= int(f->items.size()))
        return false;
    f->items[size_t(item)]->text = text;
    return true;
}

bool COutbarModel::MoveItem(int item, int target)
{
    COutBarFolder* f = OpenFolderPtr();
    if (!f)
        return false;
    const int count = int(f->items.size());
    // A target equal to the count is valid and means behind the last item.
    if (item < 0 || item >= count || target < 0 || target > count || target == item)
        return false;
    OutBarEventInfo info;
    info.folder = m_nOpenFolder;
    info.item = item;
    if (Send(OBE_ITEMMOVE, 0, &info) == 0)
        return false;
    // Pointer and both indexes are checked again for the same reason as in RenameItem.
    f = OpenFolderPtr();
    if (!f || item >= int(f->items.size()) || target > int(f->items.size()))
        return false;
    auto moved = std::move(f->items[size_t(item)]);
    f->items.erase(f->items.begin() + item);
    // Taking the item out moves those behind it up by one. In A B C D, moving item 0 to target 3
    // leaves B C D and inserts at 2, giving B C A D. Target item + 1 puts the item back where it
    // was, though the owner has been asked.
    const int at = target > item ? target - 1 : target;
    f->items.insert(f->items.begin() + at, std::move(moved));
    return true;
}

bool COutbarModel::SetSmallIcons(bool on)
{
    // Scrolling goes back to the top even when the view stays the same and false is returned.
    m_nFirstVisible = 0;
    if (HasSmallIcons() == on)
        return false;
    // Toggling is enough here, because the test above has shown that the flag differs from the
    // wanted state.
    m_flags ^= OBF_SMALLICONS;
    return true;
}

bool COutbarModel::TickAnimation(int& dx, int& dy)
{
    dx = dy = 0;
    // Without a valid selected item the phase stands still and goes on from there later.
    if (!Item(m_nSelectedItem))
        return false;
    // The phase runs from -1 to 10, a cycle of twelve ticks, of which phases 0 to 3 draw. It
    // starts at 0 and advances before use, so the very first tick is phase 1.
    if (++m_nAnimationPhase > 10)
        m_nAnimationPhase = -1;
    switch (m_nAnimationPhase) {
    case 0:
        dx = -1;
        dy = 1;
        return true;
    case 2:
        dx = 1;
        dy = 1;
        return true;
    case 1:
    case 3:
        return true;
    default:
        return false;
    }
}

QVector<OutBarMenuEntry> COutbarModel::ContextMenuEntries(int hitKind, unsigned flags)
{
    QVector<OutBarMenuEntry> entries{{ID_OUTBAR_SMALLICONS, QStringLiteral("小图标")},
                                     {ID_OUTBAR_LARGEICONS, QStringLiteral("大图标")}};
    unsigned del = 0, ren = 0;
    if (hitKind == OBHT_ITEM) {
        del = OBF_DELETEITEMS;
        ren = OBF_RENAMEITEMS;
    } else if (hitKind == OBHT_FOLDER) {
        del = OBF_DELETEFOLDERS;
        ren = OBF_RENAMEFOLDERS;
    } else {
        // Hits on an arrow or on empty space get the two view commands only.
        return entries;
    }
    // The separator is added only if at least one command follows it, so the menu does not end in
    // a bare line.
    if (flags & (del | ren)) {
        entries.append({0, QString()});
        if (flags & del)
            entries.append({ID_OUTBAR_DELETE, QStringLiteral("删除")});
        if (flags & ren)
            entries.append({ID_OUTBAR_RENAME, QStringLiteral("改名")});
    }
    return entries;
}

bool COutbarModel::IsCommandEnabled(int id) const
{
    // The command for the view already shown is disabled. Rename and delete need no test, since
    // ContextMenuEntries lists them only when the flags allow them.
    switch (id) {
    case ID_OUTBAR_LARGEICONS:
        return HasSmallIcons();
    case ID_OUTBAR_SMALLICONS:
        return !HasSmallIcons();
    case ID_OUTBAR_RENAME:
    case ID_OUTBAR_DELETE:
        return true;
    default:
        return false;
    }
}

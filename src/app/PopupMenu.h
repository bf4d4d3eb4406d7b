#pragma once
// COutBarPopupMenu: a popup menu whose entries carry their command identifier and, for
// the commands that stand on a toolbar, that toolbar's picture in a square cell at the
// left. The outlook bar builds its context menu on it:
//
//   COutBarPopupMenu menu(this);
//   menu.AppendCommand(ID_OUTBAR_SMALLICONS, "小图标"); …
//   menu.LoadToolbarImages(128);
//   menu.MakeOwnerDraw();
//   menu.UpdateCommandStates([&](int id) { return model.IsCommandEnabled(id); });
//   int id = menu.Track(globalPos);   // 0 when nothing was chosen

#include <QMenu>
#include <QPixmap>
#include <QVector>

#include <functional>
#include <optional>

class COutBarPopupMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int kSeparatorId = -3;
    static constexpr int kMaxTextBytes = 127;

    struct Entry {
        int picture = -1; // index into the picture list, -1 = none
        int id = 0;       // command identifier; kSeparatorId for a separator
        QString text;
    };

    explicit COutBarPopupMenu(QWidget* parent = nullptr);
    ~COutBarPopupMenu() override;

    // Appends a command (its text cut to 127 GBK bytes) or a separator.
    QAction* AppendCommand(int id, const QString& text);
    void AppendSeparator();

    // Loads the pictures of a built-in toolbar; true when the toolbar exists. Toolbar 128
    // holds the commands 57600, 57601, 57603, 57635, 57634, 57637, 57607, 57664, 32771,
    // 32772 (pictures 0 to 9). Without it, entries have no pictures.
    bool LoadToolbarImages(int toolbarId);
    // Gives every command and separator its entry record (picture from the toolbar map).
    void MakeOwnerDraw();
    // Asks the handler for every command: true enables it, false greys it, no answer
    // (std::nullopt) greys it as a command without a handler.
    void UpdateCommandStates(const std::function<std::optional<bool>(int id)>& handler);
    // Shows the menu at a global position and waits; returns the chosen command, 0 for none.
    int Track(const QPoint& globalPos);

    const QVector<Entry>& Entries() const { return m_entries; }
    // The picture of a command on the loaded toolbar, -1 when it has none.
    int PictureOf(int id) const;
    QSize PictureSize() const { return m_pictureSize; }
    const QVector<QPixmap>& Pictures() const { return m_pictures; }
    // The size an entry needs (separator 10 × 6).
    QSize MeasureItem(const Entry& entry) const;
    const Entry* EntryOf(const QAction* action) const;

    QFont MenuFont() const { return m_menuFont; }
    QFont BoldFont() const { return m_boldFont; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Draws one entry: picture cell, highlight, label (embossed when greyed).
    void PaintEntry(QPainter& p, const QRect& r, const Entry& e, bool selected, bool enabled, bool isDefault);

    QFont m_boldFont;
    QFont m_menuFont;
    QSize m_pictureSize{20, 20};
    QVector<QPixmap> m_pictures;
    QVector<Entry> m_entries;
    QVector<QPair<int, int>> m_commandMap; // {picture, command}
    QVector<QAction*> m_entryActions;      // parallel to m_entries
};

/*
 * Builds and runs a popup menu that paints its own rows, with a toolbar picture beside each
 * command that has one. Command ids travel in each action's data. The pictures must be loaded
 * before MakeOwnerDraw, which copies the actions into entries and looks up their picture numbers
 * there. While the menu is laid out, a private proxy style sends the size query for each row to
 * MeasureItem; paintEvent then draws the rows from the copied entries. Track shows the menu and
 * returns the chosen id.
 */
#include "app/PopupMenu.h"

#include "common/Draw3d.h"

#include "core/Gbk.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionMenuItem>

namespace {

// The built-in toolbar 128: picture size 16 × 15, its buttons in order (0 = separator),
// and the standard picture each button shows.
struct ToolbarButton {
    int id;
    // Not read where id is 0, because LoadToolbarImages skips those rows; SP_CustomBase only fills
    // the field.
    QStyle::StandardPixmap pixmap;
};

const QVector<ToolbarButton>& Toolbar128()
{
    static const QVector<ToolbarButton> buttons{
        {57600, QStyle::SP_FileIcon},
        {57601, QStyle::SP_DialogOpenButton},
        {57603, QStyle::SP_DialogSaveButton},
        {0, QStyle::SP_CustomBase},
        {57635, QStyle::SP_DialogDiscardButton},
        {57634, QStyle::SP_FileLinkIcon},
        {57637, QStyle::SP_DialogApplyButton},
        {0, QStyle::SP_CustomBase},
        {57607, QStyle::SP_DriveFDIcon},
        {0, QStyle::SP_CustomBase},
        {57664, QStyle::SP_MessageBoxInformation},
        {32771, QStyle::SP_FileDialogContentsView},
        {32772, QStyle::SP_FileDialogListView},
    };
    return buttons;
}

// Sizes the entries as the menu measures them; the menu paints them itself.
class CPopupMenuStyle : public QProxyStyle {
public:
    explicit CPopupMenuStyle(COutBarPopupMenu* menu) : m_menu(menu) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_MenuItem) {
            if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                COutBarPopupMenu::Entry e;
                // MeasureItem only asks whether the id is the separator's, so 1 serves for every
                // other row.
                e.id = mi->menuItemType == QStyleOptionMenuItem::Separator ? COutBarPopupMenu::kSeparatorId : 1;
                e.text = mi->text;
                return m_menu->MeasureItem(e);
            }
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return 1;
        case PM_MenuPanelWidth:
            return 2;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

private:
    // Not owned. The menu is this style's parent and deletes it.
    COutBarPopupMenu* m_menu;
};

// These colours are read from the application palette on each call, so a palette change shows at
// the next paint.
QColor MenuText() { return QApplication::palette().color(QPalette::WindowText); }
QColor HighlightText() { return QApplication::palette().color(QPalette::HighlightedText); }
QColor MenuBackground() { return QApplication::palette().color(QPalette::Window); }
QColor Highlight() { return QApplication::palette().color(QPalette::Highlight); }
QColor LightEdge() { return QApplication::palette().color(QPalette::Light); }
QColor DarkEdge() { return QApplication::palette().color(QPalette::Dark); }
QColor GreyText() { return QApplication::palette().color(QPalette::Disabled, QPalette::Text); }


} // namespace

COutBarPopupMenu::COutBarPopupMenu(QWidget* parent) : QMenu(parent)
{
    m_menuFont = QApplication::font("QMenu");
    m_boldFont = m_menuFont;
    m_boldFont.setWeight(QFont::Bold);
    setFont(m_menuFont);
    auto* style = new CPopupMenuStyle(this);
    // setStyle does not take ownership, so the parent link is what frees the style along with the
    // menu.
    style->setParent(this);
    setStyle(style);
}

COutBarPopupMenu::~COutBarPopupMenu() = default;

QAction* COutBarPopupMenu::AppendCommand(int id, const QString& text)
{
    QAction* action = addAction(Gbk::LeftBytes(text, kMaxTextBytes));
    // PictureOf, UpdateCommandStates and Track all work from this id. It should not be 0, which
    // Track returns when nothing was chosen.
    action->setData(id);
    return action;
}

void COutBarPopupMenu::AppendSeparator()
{
    addSeparator();
}

bool COutBarPopupMenu::LoadToolbarImages(int toolbarId)
{
    // Cleared before the id is checked, so an unknown toolbar leaves the menu without pictures
    // instead of keeping the old ones.
    m_commandMap.clear();
    m_pictures.clear();
    if (toolbarId != 128)
        return false;
    m_pictureSize = QSize(16, 15);
    QStyle* st = QApplication::style();
    int picture = 0;
    for (const ToolbarButton& b : Toolbar128()) {
        if (b.id == 0)
            continue;
        QPixmap pm = st->standardIcon(b.pixmap).pixmap(m_pictureSize);
        // The icon may come back in another size. Scaling keeps its proportions, so a 32×32
        // picture becomes 15×15, not 16×15; PaintEntry centres whatever results.
        if (pm.size() != m_pictureSize)
            pm = pm.scaled(m_pictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_pictures.append(pm);
        // Pictures are numbered without the separators: 57603 gets 2 and 57635, after the gap,
        // gets 3. The number must stay equal to the index in m_pictures.
        m_commandMap.append({picture++, b.id});
    }
    return true;
}

int COutBarPopupMenu::PictureOf(int id) const
{
    for (const auto& [picture, command] : m_commandMap)
        if (command == id)
            return picture;
    // With -1, PaintEntry draws the row without a picture.
    return -1;
}

// m_entries and m_entryActions run in parallel and are filled together, since EntryOf uses an
// index found in one to read the other. Captions are copied, so a later change to an action's text
// is not painted until this is called again.
void COutBarPopupMenu::MakeOwnerDraw()
{
    m_entries.clear();
    m_entryActions.clear();
    for (QAction* action : actions()) {
        Entry e;
        if (action->isSeparator()) {
            e.id = kSeparatorId;
            e.picture = kSeparatorId;
            e.text = QStringLiteral("--");
        } else {
            e.id = action->data().toInt();
            e.picture = PictureOf(e.id);
            e.text = action->text();
        }
        m_entries.append(e);
        m_entryActions.append(action);
    }
    update();
}

void COutBarPopupMenu::UpdateCommandStates(const std::function<std::optional<bool>(int id)>& handler)
{
    for (QAction* action : actions()) {
        if (action->isSeparator())
            continue;
        // A command is enabled only if the handler answers true. No answer, or no handler at all,
        // greys it.
        const std::optional<bool> state = handler ? handler(action->data().toInt()) : std::nullopt;
        action->setEnabled(state.value_or(false));
    }
}

int COutBarPopupMenu::Track(const QPoint& globalPos)
{
    QAction* chosen = exec(globalPos);
    return chosen && !chosen->isSeparator() ? chosen->data().toInt() : 0;
}

const COutBarPopupMenu::Entry* COutBarPopupMenu::EntryOf(const QAction* action) const
{
    const int i = m_entryActions.indexOf(const_cast<QAction*>(action));
    // Points into m_entries, so it holds only until that list is next changed.
    return i >= 0 ? &m_entries[i] : nullptr;
}

QSize COutBarPopupMenu::MeasureItem(const Entry& entry) const
{
    if (entry.id == kSeparatorId)
        return QSize(10, 6);
    if (entry.text.isEmpty())
        return QSize(100, m_pictureSize.height() + 5);
    const QFontMetrics fm(m_menuFont);
    // The row fits the taller of picture and font: a 15-pixel picture and a 14-pixel font give 20.
    const int height = std::max(m_pictureSize.height() + 5, fm.height());
    QString text = entry.text;
    // A tab counts as eight spaces, which keeps a gap between the caption and the right-aligned
    // part that PaintEntry draws after it.
    text.replace(QLatin1Char('\t'), QStringLiteral("        "));
    // 17 is the sum of the text insets in PaintEntry, 2 on the left and 15 on the right; the last
    // term makes room for the square picture cell.
    const int width = fm.horizontalAdvance(text) + 17 + std::max(m_pictureSize.width(), height);
    return QSize(width, height);
}

void COutBarPopupMenu::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(rect(), MenuBackground());
    Draw3dRect(p, rect().adjusted(0, 0, -1, -1), LightEdge(), DarkEdge());
    for (QAction* action : actions()) {
        const QRect r = actionGeometry(action);
        if (!r.isValid() || !event->rect().intersects(r))
            continue;
        Entry e;
        // Actions missing from the last MakeOwnerDraw are still drawn, from their own id and text.
        if (const Entry* known = EntryOf(action)) {
            e = *known;
        } else if (action->isSeparator()) {
            e.id = e.picture = kSeparatorId;
        } else {
            e.id = action->data().toInt();
            e.text = action->text();
        }
        const bool selected = activeAction() == action && !action->isSeparator();
        const bool isDefault = defaultAction() == action;
        PaintEntry(p, r, e, selected, action->isEnabled(), isDefault);
    }
}

void COutBarPopupMenu::PaintEntry(QPainter& p, const QRect& r, const Entry& e, bool selected, bool enabled,
                                  bool isDefault)
{
    p.save();
    p.setFont(isDefault ? m_boldFont : m_menuFont);
    if (e.id == kSeparatorId) {
        p.setPen(DarkEdge());
        // The dark and light lines take rows 2 and 3, the middle of the 6 rows MeasureItem gives a
        // separator.
        p.drawLine(r.left() + 2, r.top() + 2, r.right() - 2, r.top() + 2);
        p.setPen(LightEdge());
        p.drawLine(r.left() + 2, r.top() + 3, r.right() - 2, r.top() + 3);
        p.restore();
        return;
    }
    // The upper bound also guards against numbers kept from a longer picture list.
    const bool hasPicture = e.picture >= 0 && e.picture < m_pictures.size();
    const QRect cell(r.left(), r.top(), r.height(), r.height());
    // The label starts after the cell even when there is no picture, so captions line up across
    // rows.
    const QRect label(cell.right() + 2, r.top(), r.right() - cell.right() - 1, r.height());
    const QColor fill = selected ? Highlight() : MenuBackground();
    // Beside a picture only the label is highlighted, and the cell shows selection by its frame;
    // otherwise the whole row is filled.
    p.fillRect(hasPicture ? label : r, fill);
    if (hasPicture) {
        if (selected && enabled)
            Draw3dRect(p, cell.adjusted(0, 0, -1, -1), LightEdge(), DarkEdge());
        else
            Draw3dRect(p, cell.adjusted(0, 0, -1, -1), MenuBackground(), MenuBackground());
        const QPixmap& pm = m_pictures[e.picture];
        const QPoint at(cell.left() + (cell.width() - pm.width()) / 2, cell.top() + (cell.height() - pm.height()) / 2);
        if (enabled) {
            p.drawPixmap(at, pm);
        } else {
            // the style's disabled look needs an option to read the palette from
            QStyleOption opt;
            opt.initFrom(this);
            const QPixmap grey = style()->generatedIconPixmap(QIcon::Disabled, pm, &opt);
            p.drawPixmap(at, grey);
        }
    }
    const QRect text = label.adjusted(2, 0, -15, 0);
    auto drawLabel = [&](const QRect& tr) {
        const int tab = e.text.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            // Text before the first tab goes left and the rest goes right, within the same
            // rectangle.
            p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, e.text.left(tab));
            p.drawText(tr, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, e.text.mid(tab + 1));
        } else {
            p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs, e.text);
        }
    };
    if (!enabled) {
        if (!selected) {
            p.setPen(LightEdge());
            // The light copy, one pixel down and right, must come first so that the grey text lies
            // over it and looks engraved. On a highlighted row a single pass in the background
            // colour is used instead.
            drawLabel(text.translated(1, 1));
            p.setPen(GreyText());
        } else {
            p.setPen(MenuBackground());
        }
    } else {
        p.setPen(selected ? HighlightText() : MenuText());
    }
    drawLabel(text);
    p.restore();
}

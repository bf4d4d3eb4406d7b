/*
 * Paints the home page: background, shadowed title, chat lines and, in the layout modes, the
 * process diagram, with command buttons lying over it. m_nLayoutMode decides what is drawn and
 * what the mouse does; ShowFolderButtons leaves the diagram for the buttons, ShowProcessLayout
 * does the reverse. A timer refreshes the online operators and repaints, and each paint reads the
 * chat again. While a long job runs, both keep off the connection and use the last data. Database
 * errors from these paths go through ReportDbError, which delays the message.
 */
#include "app/VendaronView.h"

#include "app/ColorButton.h"
#include "app/HanFont.h"
#include "common/CommandGuard.h"
#include "common/FontFileStyle.h"
#include "core/LongJob.h"
#include "core/MessageBox.h"
#include "core/OutbarLayout.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTimerEvent>

using namespace HomeViewRules;

namespace {

// A set prefix selects its own picture only if that file exists; otherwise the common one is used.
// The caller still has to check that the common file is there.
QString BackgroundPath()
{
    const QString own = theApp.m_strAppDir + theApp.m_strSetPrefix + QStringLiteral("背景.jpg");
    if (!theApp.m_strSetPrefix.isEmpty() && QFile::exists(own))
        return own;
    return theApp.m_strAppDir + QStringLiteral("背景.jpg");
}

} // namespace

CVendaronView::CVendaronView(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the widget before painting, so paintEvent has to cover the whole area
    // first, with the picture or the window colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    const QString path = BackgroundPath();
    if (QFile::exists(path)) {
        QImageReader reader(path);
        // The file's content decides the format, so a PNG stored under the .jpg name still loads.
        reader.setDecideFormatFromContent(true);
        m_picBackground = reader.read();
        if (m_picBackground.isNull())
            AfxMessageBox(QStringLiteral("无法读取图片文件“%1”").arg(path), MB_OK | MB_ICONWARNING);
    }
    CreateButtons();
}

CVendaronView::~CVendaronView() = default;

void CVendaronView::CreateButtons()
{
    FontFileData font = FontFile::ButtonDefaults();
    FontFile::Read(theApp.m_strAppDir + FontFile::ButtonFileName(), font);
    QFont captionFont = WithSimplifiedHan(FontFile::ToQFont(font.font));
    // the built-in 10-pixel caption is hard to read: never smaller than the desktop's text
    const int readable = QFontInfo(QApplication::font()).pixelSize();
    // pixelSize is -1 for a font given in points; the first test leaves such a font as it is.
    if (captionFont.pixelSize() > 0 && captionFont.pixelSize() < readable)
        captionFont.setPixelSize(readable);
    QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
    for (int i = 0; i < kButtonCount; ++i) {
        auto* b = new CColorButton(this);
        b->setObjectName(QStringLiteral("button%1").arg(kFirstButtonId + i));
        b->setText(theApp.m_strOutbarItem[OUTBAR_ITEMS + i]);
        b->SetTextBkColor(Qt::white);
        b->SetTransparentText(true);
        b->SetTextColor(FontFile::ToColor(font.colour1));
        b->SetHotTextColor(FontFile::ToColor(font.colour2));
        b->setFont(captionFont);
        b->hide();
        b->SetIcon(icon, icon);
        b->SetIconTop(10);
        b->SetIconAlign(CColorButton::IconAbove);
        b->SetBtnCursor(Qt::PointingHandCursor);
        // The caption is also the key of the screen. It is read at the click, so a button
        // relabelled by ShowFolderButtons opens the screen of its new caption.
        ConnectCommand(b, this, [this, b] {
            if (m_pfnOpenScreen)
                m_pfnOpenScreen(b->text());
        });
        m_buttons[size_t(i)] = b;
    }
    LayoutButtons();
}

void CVendaronView::LayoutButtons()
{
    // every button as large as the largest caption with its icon needs; rows of them from
    // (120, 200), 20 pixels apart sideways and 50 downwards (120 and 110 at the least)
    QSize cell(100, 60);
    // isHidden tells whether a button was hidden itself, even while the window is not yet on
    // screen. In the constructor all are hidden, so all captions are measured; later only the
    // shown ones count.
    bool anyShown = false;
    for (const CColorButton* b : m_buttons)
        anyShown = anyShown || !b->isHidden();
    for (const CColorButton* b : m_buttons)
        if (!b->text().isEmpty() && (!anyShown || !b->isHidden()))
            cell = cell.expandedTo(b->sizeHint());
    const int stepX = std::max(120, cell.width() + 20);
    const int stepY = std::max(110, cell.height() + 50);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The wrap depends on the primary screen, not on this widget. On a screen 1920 wide the limit
    // is 1720: with a step of 120 the last button of a row stands at 1680, and the next position,
    // 1800, starts a new row.
    const int limit = (screen ? screen->geometry().width() : 1024) - 200;
    int x = 120, y = 200;
    // Hidden buttons are placed too, so each button keeps the slot of its index and an empty
    // caption leaves a gap.
    for (CColorButton* b : m_buttons) {
        b->setGeometry(x, y, cell.width(), cell.height());
        x += stepX;
        if (x > limit) {
            x = 120;
            y += stepY;
        }
    }
}

void CVendaronView::OnInitialUpdate()
{
    theApp.m_strCompany = QStringLiteral("XX公司生产管理系统");
    bool ok = false;
    const QString title = TextFile::ReadFirstLine(theApp.m_strDataDir + QStringLiteral("Info.txt"), &ok);
    // Without a readable Info.txt the default title set above remains.
    if (ok)
        theApp.m_strCompany = title;
    try {
        if (theApp.m_pConnection && theApp.m_pConnection->IsOpen()) {
            m_layout.Open(*theApp.m_pConnection);
            m_strOnline = OnlineOperatorsText(*theApp.m_pConnection, true);
        }
    } catch (const CDbException& e) {
        ReportDbError(e.Description());
    }
    StartRefresh();
    emit StatusPaneText(1, QStringLiteral("在线用户"));
    emit StatusPaneText(0, m_strOnline);
}

void CVendaronView::StopRefresh()
{
    if (m_nRefreshTimer)
        killTimer(m_nRefreshTimer);
    // Zero marks the timer as stopped; StartRefresh starts a new one only then, so it never runs
    // two.
    m_nRefreshTimer = 0;
}

void CVendaronView::StartRefresh()
{
    if (!m_nRefreshTimer)
        m_nRefreshTimer = startTimer(kRefreshMs);
}

void CVendaronView::Refresh()
{
    if (LongJobRunning())
        return; // a job beside the window may hold the connection; the next tick refreshes
    try {
        if (theApp.m_pConnection && theApp.m_pConnection->IsOpen())
            m_strOnline = OnlineOperatorsText(*theApp.m_pConnection, false);
    } catch (const CDbException& e) {
        ReportDbError(e.Description());
    }
    // The repaint also fetches the chat lines, which are read in paintEvent and not here.
    update();
    emit StatusPaneText(0, m_strOnline);
    emit StatusPaneText(1, QStringLiteral("在线用户"));
}

// Paints and timer ticks repeat a lasting failure, so a text equal to the last one is dropped:
// errors A, A, B, A give three messages. The text is recorded before the box opens, so a paint
// beneath the open box adds no second one.
void CVendaronView::ReportDbError(const QString& text)
{
    if (text == m_strLastDbError)
        return;
    m_strLastDbError = text;
    // A message box opened from inside a paint would paint again from its own event loop;
    // the error is shown once the paint (or refresh) that met it has ended.
    QTimer::singleShot(0, this, [text] { AfxMessageBox(text, MB_OK | MB_ICONERROR); });
}

// Relabels the buttons for one folder and hides those without a caption. The layout must follow,
// because the cell size depends on the captions and on which buttons are shown.
void CVendaronView::ShowFolderButtons(int folder)
{
    const QStringList captions = OutbarLayoutRules::HomeButtonCaptions(theApp.m_strOutbarItem, folder);
    for (int i = 0; i < kButtonCount; ++i) {
        CColorButton* b = m_buttons[size_t(i)];
        if (!captions[i].isEmpty()) {
            b->setText(captions[i]);
            b->show();
            b->update();
        } else {
            b->hide();
        }
    }
    LayoutButtons();
    if (m_nLayoutMode != ModeNone) {
        m_nLayoutMode = ModeNone;
        update();
    }
}

void CVendaronView::SetButtonColours(const QColor& normal, const QColor& hover)
{
    for (CColorButton* b : m_buttons) {
        b->SetTextColor(normal);
        b->SetHotTextColor(hover);
    }
    update();
}

void CVendaronView::SetLayoutMode(int mode)
{
    m_nLayoutMode = mode;
    update();
}

void CVendaronView::ShowProcessLayout()
{
    try {
        // Closed and opened again so that the diagram shows the stored boxes and not an earlier
        // reading. After an error the mode still changes and the buttons are hidden.
        m_layout.Close();
        if (theApp.m_pConnection && theApp.m_pConnection->IsOpen()) {
            m_layout.Open(*theApp.m_pConnection);
            m_layout.NormaliseAll();
        }
    } catch (const CDbException& e) {
        ReportDbError(e.Description());
    }
    m_nLayoutMode = ModeShown;
    for (CColorButton* b : m_buttons)
        b->hide();
    update();
}

QVector<ChatLine> CVendaronView::ChatLines() const
{
    if (!theApp.m_pConnection || !theApp.m_pConnection->IsOpen())
        return {};
    const QString start = ChatStartTime(QDate::currentDate(), theApp.m_strLastLoginDate);
    return SelectChatLines(*theApp.m_pConnection, theApp.m_strUser, start);
}

void CVendaronView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // 1. background
    if (!m_picBackground.isNull())
        p.drawImage(rect(), m_picBackground);
    else
        p.fillRect(rect(), palette().color(QPalette::Window));

    // 2. title with its shadow
    FontFileData title = FontFile::TitleDefaults();
    // Read at each paint, so a changed title font takes effect with the next repaint.
    FontFile::Read(theApp.m_strAppDir + FontFile::TitleFileName(), title);
    const QFont titleFont = WithSimplifiedHan(FontFile::ToQFont(title.font));
    p.setFont(titleFont);
    const QFontMetrics tfm(titleFont);
    const int x = (width() - tfm.horizontalAdvance(theApp.m_strCompany)) / 2;
    p.setPen(FontFile::ToColor(title.colour2));
    // The shadow goes first, 2 pixels right and down, so the title covers it. drawText expects the
    // baseline, hence the ascent added to the top position.
    p.drawText(x + 2, 62 + tfm.ascent(), theApp.m_strCompany);
    p.setPen(FontFile::ToColor(title.colour1));
    p.drawText(x, 60 + tfm.ascent(), theApp.m_strCompany);
    QColor textColour = FontFile::ToColor(title.colour1);

    // 3. chat font
    LogFontA chat = title.font;
    // The chat font starts from the title's record and changes only height and face; the remaining
    // attributes carry over.
    chat.lfHeight = m_nLayoutMode == ModeNone ? 14 : 12;
    chat.faceName = QStringLiteral("宋体");
    const QFont chatFont = WithSimplifiedHan(FontFile::ToQFont(chat));
    p.setFont(chatFont);
    const QFontMetrics cfm(chatFont);
    const int h = chat.lfHeight;

    // 4. chat messages, newest at the bottom
    // read at each paint, except while a job beside the window holds the connection: the
    // paint then draws the lines last read and never waits for the job
    if (!LongJobRunning()) {
        try {
            m_chatLines = ChatLines();
        } catch (const CDbException& e) {
            ReportDbError(e.Description());
        }
    }
    // Each message takes two text lines and 10 pixels: 38 at h = 14. In a view 600 high the first
    // message has its heading at 562 and its text at 581, the next heading stands at 524. The list
    // must therefore come newest first.
    int y = height() - (2 * h + 10);
    for (const ChatLine& line : std::as_const(m_chatLines)) {
        textColour = QColor(255, 0, 0);
        p.setPen(textColour);
        p.drawText(10, y + cfm.ascent(), line.heading);
        p.drawText(10, y + h + 5 + cfm.ascent(), line.text);
        y -= 2 * h + 10;
    }

    // 6. process layout
    if (m_nLayoutMode == ModeNone)
        return;
    try {
        if (!LongJobRunning()) // the boxes are stored again once the job has ended
            m_layout.NormaliseAll();
    } catch (const CDbException& e) {
        ReportDbError(e.Description());
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen reaches one pixel past the given width and height; the
    // smaller rectangle keeps it inside the grid.
    p.drawRect(GridRect().adjusted(0, 0, -1, -1));
    p.setBrush(Qt::white);
    for (const ProcessBox& box : m_layout.Boxes()) {
        const QRect r = BoxRect(Normalised(box));
        p.setPen(Qt::black);
        p.drawRect(r);
        p.setPen(textColour);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, box.name);
    }
}

// One drag step for move and release alike. An error while the box is moved is reported and does
// not leave the event handler.
void CVendaronView::ApplyPointer(const QPoint& pos)
{
    m_ptLast = pos;
    try {
        m_layout.Drag(m_nSelectedProcess, m_nLayoutMode, pos);
    } catch (const CDbException& e) {
        ReportDbError(e.Description());
    }
}

// Only an administrator may take hold of a box, and only while the diagram is shown. The hit test
// picks both the box and the kind of drag, which the move and release handlers then follow.
void CVendaronView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || g_nRights != RIGHTS_ADMIN || m_nLayoutMode == ModeNone)
        return;
    const LayoutHit hit = HitBoxes(m_layout.Boxes(), event->position().toPoint(), m_nLayoutMode);
    m_nLayoutMode = hit.mode;
    m_nSelectedProcess = hit.selected;
}

void CVendaronView::mouseMoveEvent(QMouseEvent* event)
{
    // With mouse tracking on, moves arrive without a button held; the mode alone tells a drag.
    // Modes from ModeMove upwards count as drags, so their order in the enumeration matters.
    if (g_nRights != RIGHTS_ADMIN || m_nLayoutMode < ModeMove)
        return;
    ApplyPointer(event->position().toPoint());
    update();
}

void CVendaronView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || g_nRights != RIGHTS_ADMIN || m_nLayoutMode < ModeMove)
        return;
    // The release point is applied as well, since it may differ from the last move. Going back to
    // ModeShown ends the drag; otherwise the box would follow the free pointer.
    ApplyPointer(event->position().toPoint());
    m_nLayoutMode = ModeShown;
    update();
}

void CVendaronView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nRefreshTimer)
        Refresh();
    else
        QWidget::timerEvent(event);
}

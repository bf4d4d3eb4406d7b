#include "common/ResizableDlg.h"

#include "core/MessageBox.h"
#include "common/DlgItem.h"

#include <QGuiApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QMainWindow>
#include <QSplitter>

CResizableDlg::CResizableDlg(int nIDTemplate, QWidget* pParent) : QDialog(pParent), m_nIDTemplate(nIDTemplate) {}

CResizableDlg::~CResizableDlg() = default;

int CResizableDlg::DoModal()
{
    m_bEnded = false;
    m_nModalResult = IDCANCEL;
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    if (m_bEnded)
        return m_nModalResult;
    exec();
    return m_nModalResult;
}

int CResizableDlg::ExecOnce()
{
    if (m_bInExec)
        return QDialog::exec();
    m_bInExec = true;
    const int result = DoModal();
    m_bInExec = false;
    return result;
}

void CResizableDlg::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bEnded = true;
    if (isVisible())
        QDialog::done(nResult);
}

std::function<QRect(const QWidget*)> CResizableDlg::s_pfnAvailableArea;

QRect CResizableDlg::AvailableArea() const
{
    if (s_pfnAvailableArea)
        return s_pfnAvailableArea(this);
    const QScreen* s = parentWidget() ? parentWidget()->screen() : screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

QMargins CResizableDlg::FrameMargins() const
{
    // before its first show a dialog has no frame yet: its parent window's frame is the one
    // it will get
    const QWidget* w = isVisible() || !parentWidget() ? static_cast<const QWidget*>(this) : parentWidget()->window();
    const QRect frame = w->frameGeometry(), client = w->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

QRect CResizableDlg::ClientArea() const
{
    const QRect area = AvailableArea();
    return area.isEmpty() ? area : area.marginsRemoved(FrameMargins());
}

bool CResizableDlg::OnInitDialog()
{
    // Pin the size before the first show would adjust it, so that the recorded client
    // size is the one the controls were placed for.
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    if (QLayout* l = layout()) {
        // the layout keeps the minimum size: what its controls need, as they show and hide
        l->activate();
    } else {
        // controls placed by hand: the size they were placed for
        setMinimumSize(size());
    }
    // no larger than the screen, when the controls allow it
    const QRect area = ClientArea();
    if (!area.isEmpty())
        resize(size().boundedTo(area.size()).expandedTo(minimumSize()));
    m_sizeClient = size();
    const QMargins frame = FrameMargins();
    m_sizeMin = minimumSize().grownBy(frame);
    setSizeGripEnabled(m_bShowGrip);
    m_bInitDone = true;
    return true;
}

void CResizableDlg::OnOK() { EndDialog(IDOK); }
void CResizableDlg::OnCancel() { EndDialog(IDCANCEL); }
void CResizableDlg::accept() { OnOK(); }
void CResizableDlg::reject() { OnCancel(); }

bool CResizableDlg::SetLayout(const ANCHOR_RULE* pRules, int nCount)
{
    if (!pRules || nCount <= 0)
        return false;
    m_pRules = pRules;
    m_nRules = nCount;
    return true;
}

void CResizableDlg::OnSize(unsigned nType, int cx, int cy)
{
    if (layout())
        return; // its layout places the controls
    const QSize d = AnchorDelta(nType, m_sizeClient, cx, cy);
    if (d.isNull() || !m_pRules)
        return;
    for (int i = 0; i < m_nRules; ++i) {
        const ANCHOR_RULE& rule = m_pRules[i];
        if (!AnchorRuleApplies(rule))
            continue;
        QWidget* w = GetDlgItem(rule.nCtrlID);
        if (!w)
            continue;
        const QRect r = w->geometry();
        const QRect moved = ApplyAnchorRule(r, rule.nKind, rule.nPercent, d.width(), d.height());
        if (moved != r)
            w->setGeometry(moved);
    }
}

void CResizableDlg::OnSizing(unsigned, QRect* pRect)
{
    if (pRect)
        *pRect = ApplyMinimumTrackSize(*pRect, m_sizeMin);
}

QWidget* CResizableDlg::GetDlgItem(int nID) const
{
    return FindDlgItem(this, nID);
}

void CResizableDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!m_bInitDone)
        return;
    const unsigned type = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
    OnSize(type, event->size().width(), event->size().height());
}

void CResizableDlg::PlaceOverMainPane()
{
    auto* frame = qobject_cast<QMainWindow*>(parentWidget());
    if (!frame || !frame->centralWidget())
        return;
    QWidget* pane = frame->centralWidget();
    if (auto* splitter = qobject_cast<QSplitter*>(pane); splitter && splitter->count() > 1)
        pane = splitter->widget(1);
    QRect r(pane->mapToGlobal(QPoint(0, 0)), pane->size());
    r.setTop(r.top() - 3);
    // a screen that needs more room than the pane keeps its minimum size and stays on the screen
    r.setSize(r.size().expandedTo(minimumSize()));
    if (const QRect area = ClientArea(); !area.isEmpty()) {
        if (r.right() > area.right())
            r.moveRight(area.right());
        if (r.bottom() > area.bottom())
            r.moveBottom(area.bottom());
        if (r.left() < area.left())
            r.moveLeft(area.left());
        if (r.top() < area.top())
            r.moveTop(area.top());
    }
    setGeometry(r);
}

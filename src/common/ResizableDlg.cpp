#include "common/ResizableDlg.h"

#include "core/MessageBox.h"
#include "common/DlgItem.h"

#include <QResizeEvent>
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

bool CResizableDlg::OnInitDialog()
{
    // Pin the size before the first show would adjust it, so that the recorded client
    // size is the one the controls were placed for.
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    m_sizeClient = size();
    m_sizeMin = frameGeometry().size();
    setMinimumSize(size());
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
    setGeometry(r);
}

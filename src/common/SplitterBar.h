#pragma once
// A thin bar between two panes that the user drags to move their border. On the drop
// the bar moves to the new place and tells its parent the distance moved (SplitterMoved
// with code SPN_MOVED); the parent then moves its controls with the static resize
// functions. Positions are in the parent's client coordinates.
//
//   m_wndBar.Create(0, placeholderRect, this, 1150);
//   m_wndBar.SetRange(200, 500);
//   connect(&m_wndBar, &CSplitterBar::SplitterMoved, this, [&](const SPLITTER_NMHDR& n) {
//       CSplitterBar::ChangeWidth(m_pTree, n.nDelta, SPB_RIGHT);
//       CSplitterBar::ChangeWidth(m_pGrid, -n.nDelta, SPB_LEFT); });

#include "common/DlgItem.h"

#include <QFrame>
#include <QPoint>
#include <QPointer>

class QPainter;

constexpr int SPN_MOVED = 1145;
enum : unsigned { SPB_RIGHT = 1, SPB_LEFT = 2, SPB_BOTTOM = 3, SPB_TOP = 4 };
enum : int { SPLITTER_VERTICAL = 1, SPLITTER_HORIZONTAL = 2 };

struct SPLITTER_NMHDR {
    NMHDR hdr;
    int nDelta = 0; // drop position minus drag start along the bar's axis (+ = right/down)
};

// The bar's rectangle inside the rectangle it is created over, and its orientation: a
// rectangle narrower than tall gives a vertical bar over its left 5 pixels, any other a
// horizontal bar over its bottom 5 pixels.
QRect SplitterBarRect(const QRect& rc, int* orientation);
// A drag position kept inside the range.
int ClampSplitterPos(int pos, int nMin, int nMax);

class CSplitterBar : public QFrame {
    Q_OBJECT
public:
    explicit CSplitterBar(QWidget* parent = nullptr);
    ~CSplitterBar() override;

    bool Create(unsigned dwStyle, const QRect& rc, QWidget* pParent, int nID);
    // Drag limits: nCenter - nBefore .. nCenter + nAfter; nCenter < 0 = the bar's middle.
    void SetRange(int nBefore, int nAfter, int nCenter = -1);
    // Moves the bar so that its middle lies at x (vertical bar) or y (horizontal bar).
    void MoveBarTo(int x, int y);
    // Draws the drag feedback at (x, y): two lines 1 pixel either side of it.
    virtual void DrawLine(QPainter* pDC, int x, int y);

    static void ChangeWidth(QWidget* pWnd, int nDelta, unsigned dwSide);
    static void ChangeHeight(QWidget* pWnd, int nDelta, unsigned dwSide);
    static void ChangePos(QWidget* pWnd, int dx, int dy);

    int m_nMin = -1;
    int m_nMax = -1;
    bool m_bDragging = false;
    int m_nOrientation = SPLITTER_VERTICAL;
    QPoint m_ptDrag;
    int m_nStart = 0;

signals:
    void SplitterMoved(const SPLITTER_NMHDR& notify);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Middle() const; // along the axis, parent coordinates
    void ShowFeedback(bool bShow);
    QPointer<QWidget> m_pFeedback;
};

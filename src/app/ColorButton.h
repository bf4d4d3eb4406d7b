#pragma once
// CColorButton: the picture buttons of the home view. Drawn over the view's own picture
// (the view shows through), with a raised frame while the pointer is over the button, a
// sunken one while it is pressed, an icon left of or above the caption, and caption
// colours for the normal and the hover look. A 10 ms timer watches for the pointer leaving.

#include <QAbstractButton>
#include <QColor>
#include <QCursor>
#include <QIcon>

#include <optional>

class CColorButton : public QAbstractButton {
    Q_OBJECT
public:
    enum State { StateOver = 0, StateNormal = 1, StateReleased = 2, StatePressed = 3 };
    enum IconAlign { IconLeft = 0, IconAbove = 1 };

    explicit CColorButton(QWidget* parent = nullptr);

    void SetIcon(const QIcon& normal, const QIcon& hover); // no repaint
    void SetIconAlign(int align);
    void SetIconTop(int pixels);
    void SetHotTextColor(const QColor& colour);
    void SetTextColor(const QColor& colour);
    void SetTextBkColor(const QColor& colour);  // no repaint
    void SetTransparentText(bool on);           // no repaint
    // A cursor shape over the button; std::nullopt = none. Always succeeds here.
    bool SetBtnCursor(std::optional<Qt::CursorShape> shape);

    int State_() const { return m_nState; }
    QColor TextColor() const { return m_crText; }
    QColor HotTextColor() const { return m_crHotText; }

    // The size the caption (in the button's font) and the icon need, at least 100 × 60.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetState(int state);

    bool m_bTransparent = true;
    QColor m_crText{Qt::black};
    QColor m_crTextBk{Qt::white};
    QColor m_crHotText{255, 0, 0};
    bool m_bHasIcon = false;
    int m_nIconTop = 5;
    int m_nIconLeft = 5;
    int m_nState = StateNormal;
    int m_nIconAlign = IconLeft;
    QIcon m_iconHover, m_iconNormal;
    int m_nWatchTimer = 0;
};

#pragma once
// A flat push button drawn by itself: a bitmap beside or above its text, a sunken
// frame while pressed, a raised frame while the pointer is over it or it has the focus,
// and a hover bitmap in those states.

#include <QPixmap>
#include <QPushButton>

class CHoverButton : public QPushButton {
    Q_OBJECT
public:
    explicit CHoverButton(const QString& text = QString(), QWidget* parent = nullptr);

    // Normal, hover and disabled bitmaps (the last two optional). False when one that is
    // given cannot be loaded.
    bool LoadBitmaps(const QPixmap& normal, const QPixmap& hover = QPixmap(), const QPixmap& disabled = QPixmap());
    bool LoadBitmaps(const QString& normal, const QString& hover = QString(), const QString& disabled = QString());
    // Placement of text and bitmap: 0 text left, bitmap after it; 1 bitmap left, text
    // right-aligned; 2 bitmap top, text bottom; 3 text top, bitmap below; 4 bitmap
    // left, text centred (the default).
    void SetAlign(int align) { m_nAlign = align; update(); }
    int Align() const { return m_nAlign; }

    enum Frame { FrameFlat = 0, FrameSunken = 1, FrameRaised = 2 };
    int FrameKind() const { return m_nFrame; }
    bool IsHover() const { return m_bHover; }
    bool IsPressed() const { return m_bPressed; }
    // The bitmap drawn in the present state (null: none).
    QPixmap CurrentBitmap() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DrawFrame(QPainter& p, const QRect& r) const;

    QPixmap m_bmpNormal, m_bmpHover, m_bmpDisabled;
    int m_nAlign = 4;
    bool m_bDisabled = false;
    bool m_bFocus = false;
    bool m_bPressed = false;
    bool m_bHover = false;
    int m_nFrame = FrameFlat;
};

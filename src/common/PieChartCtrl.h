#pragma once
// A small pie chart: a title, a disc of coloured slices with their percentages and a
// legend of the slice labels at the right edge. Dragging sideways with the mouse turns
// the pie (one degree per pixel, right = clockwise). Drawn with QPainter; RenderToImage
// draws the same picture into an image.
//
// Angles are whole degrees, 0 = straight up, growing clockwise.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

struct CPieChartPiece {
    QColor m_clrBack; // fill of the slice and of its legend box
    QColor m_clrText; // colour of its percentage
    int m_nAngle = 0; // size of the slice in degrees
    QString m_strLabel;
};

namespace PieChart {

// An angle brought into 0..359.
int NormalizeAngle(int angle);
// The point at an angle on the circle of the square, at factor × the radius (1 on the
// circle, 0.6 for the percentages); coordinates truncated.
QPoint PointOnCircle(const QRect& square, int angle, double factor);
// The square that holds the disc: below twice the title height (0 = no title), as large
// as fits, centred horizontally, resting on the bottom edge.
QRect PieSquare(const QRect& client, int titleHeight);
// The percentage shown in a slice: its share of the full circle, "25%" for 90 degrees;
// empty for a slice of 25 degrees or less.
QString PercentText(int angle);

} // namespace PieChart

class CPieChartCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CPieChartCtrl(QWidget* parent = nullptr);
    ~CPieChartCtrl() override;

    // Appends a slice and repaints; false, with nothing added, when memory runs out.
    bool AddPiece(const QColor& clrBack, const QColor& clrText, int nAngle, const QString& strLabel);
    // Removes every slice (the balances changed) and repaints.
    void RemoveAll();
    void SetTitle(const QString& strTitle);
    void RecalcLayout();

    // A percentage as drawn: its text, the point it is centred on and its colour.
    struct PercentLabel {
        QString text;
        QPoint centre;
        QColor colour;
    };
    QList<PercentLabel> PercentLabels() const;
    // Draws the whole control (what a paint shows) with the given painter.
    void Render(QPainter& painter) const;
    QImage RenderToImage() const;

    int StartAngle() const { return m_nStartAngle; }
    void SetStartAngle(int angle);
    const QList<CPieChartPiece>& Pieces() const { return m_arrPieces; }
    QRect PieRect() const { return m_rcPie; }
    QString Title() const { return m_strTitle; }

    QColor m_clrBack{0, 0, 255}; // the part of the disc that no slice covers
    QColor m_clrLine{0, 0, 0};   // radii and circle

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int m_nStartAngle = 0;
    QList<CPieChartPiece> m_arrPieces;
    int m_nTitleHeight = 0;
    QFont m_fontTitle;
    QFont m_fontLabel;
    QString m_strTitle;
    QPoint m_ptLast;
    bool m_bTurning = false;
    QRect m_rcPie;
};

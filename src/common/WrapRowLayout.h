#pragma once
// A row of buttons (and the boxes among them) that goes onto further lines when its window
// is narrower than the row. Wide enough for the whole row at its natural widths it is a
// plain QHBoxLayout: its stretches and stretch factors act as usual. Narrower, every item keeps its natural width
// (a button never gets narrower than its text) and the items flow onto as many lines as the
// width needs; on each line the space left goes to the line's stretches and stretching
// boxes. Its minimum width is the narrowest width at which the row takes at most
// nMaxLines lines, its minimum height the height of those lines.
//
//   auto* buttons = new CWrapRowLayout;      // instead of new QHBoxLayout
//   buttons->addWidget(query);
//   buttons->addStretch(1);
//   buttons->addWidget(back);

#include <QHBoxLayout>
#include <QList>

class CWrapRowLayout : public QHBoxLayout {
public:
    explicit CWrapRowLayout(int nMaxLines = 2);

    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

    // The number of lines the row takes at a width (1 when it fits as one row).
    int LineCount(int width) const;

private:
    struct Piece {
        QLayoutItem* item;
        int width;   // natural width (0 for a stretch)
        int stretch; // its share of the space left on its line
        bool spacer;
    };
    using Line = QList<Piece>;
    QList<Line> Lines(int innerWidth) const;
    int LineHeight(const Line& line) const;
    int LinesHeight(const QList<Line>& lines) const;
    int WrapSpacing() const;
    static int NaturalWidth(const QLayoutItem* item);
    // The width of the whole row with every item at its natural width: from there on up
    // it is a plain row.
    int OneRowWidth() const;

    int m_nMaxLines;
};

#pragma once
// The main window's splitter, drawn flat: 4-pixel bars, no client border, the panes laid
// out below a free strip of m_nTopMargin pixels along the top, and (m_bTopLine) an
// etched line along that top edge.

#include <QSplitter>

class CFlatSplitterWnd : public QSplitter {
    Q_OBJECT
public:
    explicit CFlatSplitterWnd(QWidget* parent = nullptr);
    // The widget of pane (row, col); this splitter has one row of panes.
    QWidget* GetPane(int row, int col) const;

    int m_nTopMargin = 8;
    bool m_bTopLine = true;

protected:
    void paintEvent(QPaintEvent* event) override;
};

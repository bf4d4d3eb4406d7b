#pragma once
// The rows of a grid as they were when a print was asked for: a copy taken on the window's
// thread, which the print's job then reads beside the window while the screen goes on
// filling, refilling or clearing its grid. The job never reads the grid itself.
//
// Only what a print reads is copied: the titles of every column, and the texts of the row
// numbers and of the columns the print modes print (modes: PRINT_COLUMNS entries), kept
// packed (one buffer per block of rows) so that a long list costs little more than its
// characters.

#include "common/GridPrintSource.h"

#include <QString>

#include <vector>

class CGridPrintRows : public IGridPrintSource {
public:
    // Copies the grid's rows as they are now; modes: the print modes of its columns.
    CGridPrintRows(const IGridPrintSource& grid, const int* modes);

    int GetRows() const override { return m_nRows; }
    int GetCols() const override { return m_nCols; }
    QString GetCellText(int row, int col) const override;
    int GetColPixels(int col) const override;
    bool IsColHidden(int col) const override;
    QString GetTitle() const override { return m_strTitle; }
    // Whether the grid was still being filled when its rows were taken.
    bool IsStillFilling() const override { return m_bFilling; }

private:
    static constexpr int kBlockRows = 1024;
    struct Block {
        QString text;              // the cells' texts one after another
        std::vector<qsizetype> ends; // where each cell's text ends in text
    };
    QString m_strTitle;
    int m_nRows = 0;
    int m_nCols = 0;
    bool m_bFilling = false;
    std::vector<int> m_pixels;
    std::vector<bool> m_hidden;
    std::vector<int> m_slot; // per column: its place among the copied columns, -1 = not copied
    int m_nCopied = 0;       // copied columns per row
    QStringList m_titles;    // row 0
    std::vector<Block> m_blocks; // data rows 1 … m_nRows - 1
};

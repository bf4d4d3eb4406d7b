#pragma once
// The records and codes of the grid: cell address, cell record with its member mask,
// text-drawing flags of a cell's format, and the notification codes and record.

#include "common/DlgItem.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QtGlobal>

#include <functional>

// The text of column col of a row source's row srcRow (see CGridCtrl::SetRowSource).
using RowTextFn = std::function<QString(int srcRow, int col)>;
// A row source's rows as they are now, for a job beside the window: a reader (asked on the
// job's thread) of what the source holds at the take, which nothing the window does later
// changes (the source's own data shared, never copied cell by cell: see
// CGridCtrl::SetRowSourceTake).
using RowSourceTake = std::function<RowTextFn()>;
// The background of a row source's row srcRow (invalid = none; see CGridCtrl::SetRowSourceColor).
using RowColorFn = std::function<QColor(int srcRow)>;

// A cell address; (-1, -1) is "no cell".
struct CCellID {
    int row = -1;
    int col = -1;
    CCellID() = default;
    CCellID(int r, int c) : row(r), col(c) {}
    bool IsValid() const { return row >= 0 && col >= 0; }
    bool operator==(const CCellID& o) const { return row == o.row && col == o.col; }
    bool operator!=(const CCellID& o) const { return !(*this == o); }
};

// Members of GRID_CELL that SetCell/GetCell copy.
enum : unsigned {
    GRID_MASK_TEXT = 0x01,
    GRID_MASK_IMAGE = 0x02,
    GRID_MASK_PARAM = 0x04,
    GRID_MASK_STATE = 0x08,
    GRID_MASK_BKCLR = 0x10,
    GRID_MASK_FGCLR = 0x20,
    GRID_MASK_FORMAT = 0x40,
    GRID_MASK_FONT = 0x80,
};

// Text-drawing flags of a cell's format (the usual numeric values).
enum : unsigned {
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_NOPREFIX = 0x0800,
    DT_END_ELLIPSIS = 0x8000,
};

// One cell as SetCell and GetCell exchange it; nMask says which members count.
struct GRID_CELL {
    int nRow = 0;
    int nCol = 0;
    unsigned nMask = 0;
    unsigned nState = 0;
    unsigned nFormat = 0;  // DT_* flags
    QString strText;
    int nImage = -1;
    QColor clrBack;        // invalid = the grid's default
    QColor clrText;        // invalid = the grid's default
    qintptr lParam = 0;
    QFont lfFont;
};

// Grid notifications (the codes the owners compare).
enum : int {
    GRIDN_BEGINDRAG = -109,
    GRIDN_ENDEDIT = -106,
    GRIDN_BEGINEDIT = -105,
    GRIDN_LEAVECELL = -104,
    GRIDN_ENTERCELL = -103,
};

// The record of a grid notification.
struct GRID_NOTIFY {
    NMHDR hdr;
    int nRow = -1;
    int nCol = -1;
};

#pragma once
// Rules of the home view that need no window: which chat lines it shows, who is online,
// and the process-layout boxes (their geometry, the mouse hits and the drag results, with
// the rows of 工序 written only when a box really changed).

#include "db/Recordset.h"

#include <QDate>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

class CDbConnection;

namespace HomeViewRules {

// ---- Chat lines ------------------------------------------------------------------------
constexpr int kMaxChatLines = 6;

struct ChatLine {
    QString heading; // 发方 + "->" + 收方 + "[" + 时间 + "]:"
    QString text;    // "  " + 内容
    bool operator==(const ChatLine&) const = default;
};

// The time from which messages are shown: today at 00:00:00, or the operator's previous
// login time when that is a valid date that compares lower as text. Stored form
// "YYYY-MM-DD HH:MM:SS".
QString ChatStartTime(const QDate& today, const QString& lastLoginDate);
// The newest messages after the start time that the operator may see (sent to him, to
// "大家", by "系统" or by him), newest first, at most six.
QVector<ChatLine> SelectChatLines(CDbConnection& conn, const QString& user, const QString& startTime);

// ---- Online operators ------------------------------------------------------------------
// The operators' names, each followed by one blank. At the start (initial = true) the
// rows whose 备注 is "在线"; at every refresh the rows whose 备注 does not contain "离线".
QString OnlineOperatorsText(CDbConnection& conn, bool initial);

// ---- Process layout --------------------------------------------------------------------
constexpr int kGridLeft = 100;
constexpr int kGridTop = 150;
constexpr int kCellWidth = 60;
constexpr int kCellHeight = 30;
constexpr int kGridCells = 10;
constexpr int kEdgeBand = 5;

enum LayoutMode : int {
    ModeNone = -1,    // no process layout
    ModeShown = 0,
    ModeMove = 1,
    ModeWiden = 2,
    ModeHeighten = 3,
};

struct ProcessBox {
    QString name;
    int x = 0, y = 0, w = 1, h = 1; // in grid cells
    bool operator==(const ProcessBox&) const = default;
};

// The box's rectangle in pixels (right and bottom exclusive, as the view draws it).
QRect BoxRect(const ProcessBox& box);
// The grid outline: (100, 150) to (700, 450).
QRect GridRect();

struct LayoutHit {
    int mode = ModeShown; // ModeMove, ModeWiden, ModeHeighten, or the mode given when no box is hit
    int selected = 0;
};
// Button down at a point: the right-edge strip widens, else the bottom-edge strip
// heightens, else the inside moves; later boxes win. No hit: the mode stays, selection 0.
LayoutHit HitBoxes(const QVector<ProcessBox>& boxes, const QPoint& point, int currentMode);

// The box after a drag step in the given mode with the pointer at the point:
// move: x = (px − 100) / 60, y = (py − 150) / 30, negative results 0;
// widen: the smallest w from 1 whose box contains the pointer; heighten the same for h.
// A pointer for which no count exists (left of or above the box, or beside its band)
// keeps the last size. Width and height are always at least 1.
ProcessBox ApplyDrag(const ProcessBox& box, int mode, const QPoint& pointer);
// Width and height below 1 become 1.
ProcessBox Normalised(const ProcessBox& box);

// The process rows of 工序 ("SELECT * FROM 工序"), kept open while the layout is shown.
// Writes a row only when its box really changed.
class CProcessLayout {
public:
    // Opens (or reopens) the rows. Throws CDbException.
    void Open(CDbConnection& conn);
    void Close();
    bool IsOpen() const { return m_rs.IsOpen(); }
    const QVector<ProcessBox>& Boxes() const { return m_boxes; }
    // Stores every box whose width or height is below 1 with 1; returns the rows written.
    int NormaliseAll();
    // Applies a drag step of the given mode to the box at position `selected`; writes the
    // row when the box changed. True when written.
    bool Drag(int selected, int mode, const QPoint& pointer);

private:
    bool Store(int position, const ProcessBox& box);
    static int ReadInt(const CRecordset& rs, const char* field);

    CRecordset m_rs;
    QVector<ProcessBox> m_boxes;
};

} // namespace HomeViewRules

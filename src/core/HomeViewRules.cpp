/*
 * Works out, without a window, what the home view shows and how the mouse edits the process boxes.
 * The chat and operator texts are read from the database on each call. The layout instead keeps
 * its recordset open beside a cached list of boxes in the same row order, so that a list position
 * also finds the row to write. HitBoxes turns a button press into a mode and a position, which
 * Drag takes to compute the new box and store it if it differs. Until Open has filled the list, no
 * position is valid and nothing is written.
 */
#include "core/HomeViewRules.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/SqlDialect.h"

#include <algorithm>

namespace HomeViewRules {

// ---- Chat lines ------------------------------------------------------------------------

QString ChatStartTime(const QDate& today, const QString& lastLoginDate)
{
    const QString start = today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    // A missing or unreadable previous login gives no earlier start: today's messages only.
    const QString last = SqlDialect::NormalizeDateText(lastLoginDate.trimmed());
    // Comparing as text gives the order in time because both strings start with the year and have
    // fixed-width fields.
    if (!last.isEmpty() && last < start)
        return last;
    return start;
}

QVector<ChatLine> SelectChatLines(CDbConnection& conn, const QString& user, const QString& startTime)
{
    CRecordset rs;
    rs.Open(conn,
            QStringLiteral("SELECT * FROM 聊天记录 where (时间>?) and (收方=? or 收方='大家' or 发方='系统' or 发方=?) "
                           "order by 时间, 序号"),
            {startTime, user, user});
    QVector<ChatLine> lines;
    if (rs.IsEmpty())
        return lines;
    // The query sorts oldest first, so walking back from the last row gives the newest first and
    // can stop at the limit. 序号 settles the order of messages with the same time.
    for (rs.MoveLast(); !rs.IsBOF() && lines.size() < kMaxChatLines; rs.MovePrevious()) {
        ChatLine line;
        line.heading = theApp.GetFieldText(rs, QStringLiteral("发方")) + QStringLiteral("->") +
                       theApp.GetFieldText(rs, QStringLiteral("收方")) + QStringLiteral("[") +
                       theApp.GetFieldText(rs, QStringLiteral("时间")) + QStringLiteral("]:");
        line.text = QStringLiteral("  ") + theApp.GetFieldText(rs, QStringLiteral("内容"));
        lines.append(line);
    }
    return lines;
}

// ---- Online operators ------------------------------------------------------------------

QString OnlineOperatorsText(CDbConnection& conn, bool initial)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 用户密码"));
    QString text;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString remark = theApp.GetFieldText(rs, QStringLiteral("备注"));
        // The two tests differ for other remarks: an operator with an empty 备注 is left out at the
        // start but listed at a refresh.
        const bool online = initial ? remark == QStringLiteral("在线") : !remark.contains(QStringLiteral("离线"));
        if (online)
            text += theApp.GetFieldText(rs, QStringLiteral("用户名")) + QLatin1Char(' ');
    }
    return text;
}

// ---- Process layout --------------------------------------------------------------------

QRect BoxRect(const ProcessBox& box)
{
    const int left = kGridLeft + kCellWidth * box.x;
    const int top = kGridTop + kCellHeight * box.y;
    const int right = kGridLeft + kCellWidth * (box.x + box.w);
    const int bottom = kGridTop + kCellHeight * (box.y + box.h);
    // QRect takes both corners as inside, hence the minus one. A box with x=1, y=2, w=2, h=1 runs
    // from (160, 210) to (279, 239), which is 120 by 30 pixels.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect GridRect()
{
    return QRect(kGridLeft, kGridTop, kCellWidth * kGridCells, kCellHeight * kGridCells);
}

namespace {

// Half-open containment, as the layout's strips and boxes are measured.
bool Inside(int left, int top, int right, int bottom, const QPoint& p)
{
    return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
}

} // namespace

// The loop has no early exit, so the last box hit wins. The strips reach kEdgeBand to both sides
// of an edge: with x=0 and w=1 the right edge is 160, and 155 to 164 widens. Where both strips
// meet at the corner, widening is tested first.
LayoutHit HitBoxes(const QVector<ProcessBox>& boxes, const QPoint& point, int currentMode)
{
    LayoutHit hit{currentMode, 0};
    for (int p = 0; p < boxes.size(); ++p) {
        const ProcessBox b = Normalised(boxes[p]);
        const int left = kGridLeft + kCellWidth * b.x;
        const int top = kGridTop + kCellHeight * b.y;
        const int right = kGridLeft + kCellWidth * (b.x + b.w);
        const int bottom = kGridTop + kCellHeight * (b.y + b.h);
        if (Inside(right - kEdgeBand, top, right + kEdgeBand, bottom, point))
            hit = {ModeWiden, p};
        else if (Inside(left, bottom - kEdgeBand, right, bottom + kEdgeBand, point))
            hit = {ModeHeighten, p};
        else if (Inside(left, top, right, bottom, point))
            hit = {ModeMove, p};
    }
    return hit;
}

ProcessBox Normalised(const ProcessBox& box)
{
    ProcessBox b = box;
    b.w = std::max(1, b.w);
    b.h = std::max(1, b.h);
    return b;
}

ProcessBox ApplyDrag(const ProcessBox& box, int mode, const QPoint& pointer)
{
    ProcessBox b = Normalised(box);
    const int left = kGridLeft + kCellWidth * b.x;
    const int top = kGridTop + kCellHeight * b.y;
    switch (mode) {
    case ModeMove:
        // The division drops the fraction: a pointer at 230 gives 130 / 60 = 2. Left of the grid
        // the result is zero or negative, and max makes it 0.
        b.x = std::max(0, (pointer.x() - kGridLeft) / kCellWidth);
        b.y = std::max(0, (pointer.y() - kGridTop) / kCellHeight);
        break;
    case ModeWiden:
        // the smallest count whose box holds the pointer; none exists left of the box or
        // beside its rows, and the last width stays
        if (pointer.x() >= left && pointer.y() >= top && pointer.y() < top + kCellHeight * b.h)
            b.w = (pointer.x() - left) / kCellWidth + 1;
        break;
    case ModeHeighten:
        if (pointer.y() >= top && pointer.x() >= left && pointer.x() < left + kCellWidth * b.w)
            b.h = (pointer.y() - top) / kCellHeight + 1;
        break;
    default:
        break;
    }
    return b;
}

// Reads "12.5" as 12, "-3a" as -3 and an empty text as 0. The loop takes no more digits once the
// value reaches 1000000, so the result always fits an int.
int CProcessLayout::ReadInt(const CRecordset& rs, const char* field)
{
    // the leading integer of the field's display text, as the boxes were always read
    const QString text = theApp.GetFieldText(rs, QString::fromUtf8(field)).trimmed();
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    long long value = 0;
    for (; i < text.size() && text[i].isDigit() && value < 1000000; ++i)
        value = value * 10 + text[i].digitValue();
    return int(negative ? -value : value);
}

void CProcessLayout::Open(CDbConnection& conn)
{
    // Emptied before the query, so that a throwing Open leaves no boxes of the earlier rows
    // behind.
    m_boxes.clear();
    m_rs.Close();
    m_rs.Open(conn, QStringLiteral("SELECT * FROM 工序"));
    for (; !m_rs.IsEOF(); m_rs.MoveNext()) {
        ProcessBox b;
        b.name = theApp.GetFieldText(m_rs, QStringLiteral("名称"));
        b.x = ReadInt(m_rs, "x");
        b.y = ReadInt(m_rs, "y");
        b.w = ReadInt(m_rs, "w");
        b.h = ReadInt(m_rs, "h");
        m_boxes.append(b);
    }
}

void CProcessLayout::Close()
{
    m_rs.Close();
    m_boxes.clear();
}

// Writes and returns true only for a valid position whose box differs, so that drag steps within
// one cell cost no database write.
bool CProcessLayout::Store(int position, const ProcessBox& box)
{
    if (position < 0 || position >= m_boxes.size() || m_boxes[position] == box)
        return false;
    // Recordset positions count from 1, the list from 0.
    m_rs.SetAbsolutePosition(position + 1);
    m_rs.SetValue(QStringLiteral("x"), box.x);
    m_rs.SetValue(QStringLiteral("y"), box.y);
    m_rs.SetValue(QStringLiteral("w"), box.w);
    m_rs.SetValue(QStringLiteral("h"), box.h);
    m_rs.Update();
    // Changed only after Update: if that throws, the list keeps the old box and the same step can
    // be stored again.
    m_boxes[position] = box;
    return true;
}

int CProcessLayout::NormaliseAll()
{
    int written = 0;
    for (int p = 0; p < m_boxes.size(); ++p)
        written += Store(p, Normalised(m_boxes[p])) ? 1 : 0;
    return written;
}

bool CProcessLayout::Drag(int selected, int mode, const QPoint& pointer)
{
    if (selected < 0 || selected >= m_boxes.size())
        return false;
    return Store(selected, ApplyDrag(m_boxes[selected], mode, pointer));
}

} // namespace HomeViewRules

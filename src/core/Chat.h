#pragma once
// Chat between operators through the table 聊天记录: which rows an operator sees, the
// rows a refresh reads, and sending a message (a new row, or one older than seven days
// written over).
//
// A row concerns operator U when 收方 is U or "大家", or 发方 is "系统" or U; 方式
// ("私聊"/"公开") is stored but does not change who sees a row.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

class CDbConnection;

namespace Chat {

constexpr int kRefreshMs = 3000;
constexpr int kNameChars = 10;    // 发方, 收方
constexpr int kContentChars = 50; // 内容

struct Row {
    qint64 key = 0;    // 序号
    QString sender;    // 发方
    QString receiver;  // 收方
    QString timeOfDay; // the display text of 时间 after its first blank
    QString content;   // 内容, trailing blanks removed
    bool operator==(const Row&) const = default;
};

// The time of day shown for a display text of 时间: what follows its first blank
// (searched from the second character on), else the whole text.
QString TimeOfDay(const QString& timeText);

// The rows that concern user, in time order: those after startTime (the start of today,
// or the previous login when earlier), or all of them with showAll. afterKey > 0 reads
// only rows whose 序号 is greater (the refresh reads only what it has not shown yet).
QVector<Row> LoadMessages(CDbConnection& conn, const QString& user, const QString& startTime, bool showAll,
                          qint64 afterKey = 0);

// "大家" followed by every operator name in table order.
QStringList Receivers(CDbConnection& conn);

enum class SendResult { Sent, Empty, Refused };

// Empty when the texts fit their columns, else the message to show.
QString CheckMessage(const QString& sender, const QString& receiver, const QString& content);

// Sends content from sender to receiver at now: an empty content sends nothing; texts
// longer than their columns are refused with a message (in *message) and nothing is
// written. The new row takes the place of the first row older than the day seven days
// before now, when there is one, else it is added. Database errors reach the caller.
SendResult Send(CDbConnection& conn, const QString& sender, const QString& receiver, const QString& content,
                bool privateMessage, const QDateTime& now, QString* message = nullptr);

} // namespace Chat

/*
 * Loads, checks and stores the operators' messages. LoadMessages turns rows into display texts,
 * and the greatest key of one call can be passed as afterKey to the next, which then returns only
 * newer rows. Send runs CheckMessage before it touches the database, then removes at most one
 * expired row and adds the new one in a single unit of work.
 */
#include "core/Chat.h"

#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"

namespace Chat {

namespace {

const QString kEverybody = QStringLiteral("大家");

int CharCount(const QString& s)
{
    // Counts code points: a character outside the basic plane takes two UTF-16 units in a QString
    // but counts as one here.
    return int(s.toUcs4().size());
}

} // namespace

QString TimeOfDay(const QString& timeText)
{
    // "2024-05-01 08:30:00" has its blank at index 10, so the text from index 11 on, "08:30:00",
    // is returned.
    const qsizetype blank = timeText.indexOf(QLatin1Char(' '), 1);
    return blank < 0 ? timeText : timeText.mid(blank + 1);
}

QVector<Row> LoadMessages(CDbConnection& conn, const QString& user, const QString& startTime, bool showAll,
                          qint64 afterKey)
{
    QString sql = QStringLiteral("SELECT * FROM 聊天记录 where (收方=? or 收方='大家' or 发方='系统' or 发方=?)");
    // The values are bound by position, so each condition added below must append its own value at
    // the same moment.
    QVariantList params{user, user};
    if (!showAll) {
        sql += QStringLiteral(" and (时间>?)");
        params << startTime;
    }
    if (afterKey > 0) {
        sql += QStringLiteral(" and (序号>?)");
        params << afterKey;
    }
    // 序号 settles the order of messages that carry the same time.
    sql += QStringLiteral(" order by 时间, 序号");
    CRecordset rs;
    rs.Open(conn, sql, params);
    QVector<Row> rows;
    rows.reserve(rs.GetRecordCount());
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Row r;
        r.key = rs.GetValue(QStringLiteral("序号")).toLongLong();
        r.sender = theApp.GetFieldText(rs, QStringLiteral("发方"));
        r.receiver = theApp.GetFieldText(rs, QStringLiteral("收方"));
        r.timeOfDay = TimeOfDay(theApp.GetFieldText(rs, QStringLiteral("时间")));
        r.content = TextFile::TrimTrailingBlanks(theApp.GetFieldText(rs, QStringLiteral("内容")));
        rows.append(r);
    }
    return rows;
}

QStringList Receivers(CDbConnection& conn)
{
    QStringList names{kEverybody};
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 用户密码"));
    for (; !rs.IsEOF(); rs.MoveNext())
        names << TextFile::TrimTrailingBlanks(theApp.GetFieldText(rs, QStringLiteral("用户名")));
    return names;
}

QString CheckMessage(const QString& sender, const QString& receiver, const QString& content)
{
    // The first text that is too long decides the message; 50 characters of content pass, 51 are
    // refused.
    if (CharCount(content) > kContentChars)
        return QStringLiteral("消息太长，一次最多发%1个字（现有%2个字），请分几次发送!")
            .arg(kContentChars)
            .arg(CharCount(content));
    if (CharCount(receiver) > kNameChars)
        return QStringLiteral("收方名字太长，最多%1个字!").arg(kNameChars);
    if (CharCount(sender) > kNameChars)
        return QStringLiteral("操作员名字超过%1个字，不能发送消息!").arg(kNameChars);
    return {};
}

SendResult Send(CDbConnection& conn, const QString& sender, const QString& receiver, const QString& content,
                bool privateMessage, const QDateTime& now, QString* message)
{
    if (content.isEmpty())
        return SendResult::Empty;
    const QString refusal = CheckMessage(sender, receiver, content);
    if (!refusal.isEmpty()) {
        if (message)
            *message = refusal;
        return SendResult::Refused;
    }
    // Only the day is kept: with seven days' retention, a message sent on the 10th at 15:00 gives
    // the 3rd as limit, not the 3rd at 15:00.
    const QString limit = now.addSecs(-OPLOG_RETENTION_SECONDS).toString(QStringLiteral("yyyy-MM-dd"));
    CUnitOfWork work(conn);
    // A row older than the limit makes room for the new one. It is replaced by a row with
    // a new 序号, so that a refresh that reads only rows after the last one it showed
    // also sees a message that took an old row's place.
    CRecordset old;
    old.Open(conn, QStringLiteral("select * from 聊天记录 where 时间<?"), {limit}, adOpenStatic);
    // One row goes for each message sent, even when several have expired.
    if (!old.IsEOF())
        old.Delete();
    old.Close();
    CRecordset rs;
    // The condition selects nothing; the recordset is opened only to add a row.
    rs.Open(conn, QStringLiteral("SELECT * FROM 聊天记录 where false"));
    rs.AddNew();
    rs.SetValue(QStringLiteral("时间"), now);
    rs.SetValue(QStringLiteral("发方"), sender);
    rs.SetValue(QStringLiteral("收方"), receiver);
    rs.SetValue(QStringLiteral("方式"), privateMessage ? QStringLiteral("私聊") : QStringLiteral("公开"));
    rs.SetValue(QStringLiteral("内容"), content);
    rs.Update();
    rs.Close();
    work.Commit();
    return SendResult::Sent;
}

} // namespace Chat

// The operator's words for a query that cannot run.
#include "db/QueryErrorText.h"

#include "db/QueryAllowList.h"

#include <QHash>
#include <QRegularExpression>

namespace QueryErrorText {

namespace {

// " （第n个字“…”附近）", the statement's own characters from the place on.
QString Place(const QString& sql, int place)
{
    // Places count whole characters, while a QString counts UTF-16 units, in which a character
    // beyond the basic plane takes two. Indexing the UCS-4 form keeps the number and the excerpt
    // in step.
    const QList<uint> chars = sql.toUcs4();
    // Zero or less stands for an unknown place, and the message then ends without one.
    if (place <= 0)
        return {};
    // One past the last character is a valid place: for "SELECT", six characters long, place 7
    // reads as the end of the statement.
    if (place > chars.size())
        return QStringLiteral("（在语句末尾）");
    // The place counts from 1 and the list from 0. Fewer than 12 characters come back near the
    // end.
    const QList<uint> near = chars.mid(place - 1, 12);
    // Line breaks and runs of blanks in the excerpt become single spaces, so the message stays on
    // one line.
    QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(near.constData()), near.size()).simplified();
    // The ellipsis appears only when text follows the excerpt: with 20 characters, place 5 gets it
    // (4 + 12 = 16), place 9 does not (8 + 12 = 20).
    if (place - 1 + 12 < chars.size())
        text += QStringLiteral("…");
    // The excerpt goes in last, so a "%1" typed in the statement is not taken for a placeholder.
    return QStringLiteral("（第%1个字“%2”附近）").arg(place).arg(text);
}

// The exact code is looked up first, then its two-character class, so 22012 tells of a division by
// zero while other codes of class 22 get the general sentence.
QString Reason(const QString& state)
{
    static const QHash<QString, const char*> reasons = {
        {QStringLiteral("42601"), "语句不合语法"},
        {QStringLiteral("42703"), "查询中有不存在的列"},
        {QStringLiteral("42P01"), "查询中有不存在的表"},
        {QStringLiteral("42702"), "列名不明确，请在列名前写上表名"},
        {QStringLiteral("42803"), "列要么写在 GROUP BY 中，要么用在合计函数（Sum、Count …）里"},
        {QStringLiteral("42883"), "没有这个函数或运算符，或者它的参数类型不符"},
        {QStringLiteral("42725"), "函数或运算符的参数类型不明确"},
        {QStringLiteral("42804"), "值的类型不符"},
        {QStringLiteral("42846"), "值不能转换成这个类型"},
        {QStringLiteral("42P18"), "值的类型不能确定"},
        {QStringLiteral("42P10"), "ORDER BY、DISTINCT 或 GROUP BY 中的列有误"},
        {QStringLiteral("42P20"), "窗口函数（OVER）用法有误"},
        {QStringLiteral("42P19"), "递归查询（WITH RECURSIVE）写法有误"},
        {QStringLiteral("42712"), "表的别名重复"},
        {QStringLiteral("42701"), "列名重复"},
        {QStringLiteral("42P09"), "排序方式不明确"},
        {QStringLiteral("21000"), "子查询返回了不止一行"},
        {QStringLiteral("22012"), "除数为零"},
        {QStringLiteral("0A000"), "服务器不支持这种写法"},
        {QStringLiteral("54011"), "结果的列太多，服务器上一个查询最多只能有 1664 列"},
        {QStringLiteral("42P07"), "这个名字的表或索引已经有了"},
        // (raised by the query language's functions on a server: a value they cannot take)
        {QStringLiteral("P0001"), "查询中的值不能计算或转换"},
        {QStringLiteral("23502"), "有不能为空的列没有值"},
        {QStringLiteral("23503"), "值在它所引用的表中没有"},
        {QStringLiteral("23505"), "值与已有的行重复（这一列或这几列的值不能重复）"},
        {QStringLiteral("23514"), "值不合列的约束"},
    };
    if (const auto it = reasons.constFind(state); it != reasons.constEnd())
        return QString::fromUtf8(it.value());
    if (state.startsWith(QLatin1String("22")))
        return QStringLiteral("查询中的值不能计算或转换");
    if (state.startsWith(QLatin1String("42")))
        return QStringLiteral("语句有误");
    // A code outside the table and both classes shows itself, the only clue left in the message.
    return QStringLiteral("服务器不能执行它（错误代码 %1）").arg(state);
}

} // namespace

QString SyntaxError(const QString& sql, int place)
{
    return QStringLiteral("查询语句有误：语句不合语法") + Place(sql, place);
}

QString ServerError(const QString& sqlState, const QString& sql, int place)
{
    if (sqlState == QLatin1String("42601"))
        return SyntaxError(sql, place);
    return QStringLiteral("查询语句有误：") + Reason(sqlState) + Place(sql, place);
}

// Tells errors the statement caused from those of the connection or server: 23505 gives true,
// 57014 false. An empty state, or one not five characters long, gives false.
bool IsStatementError(const QString& state)
{
    // 08 connection, 25 transaction state (read-only), 40 rollback, 53 resources (disk
    // full), 55 lock, 57 stop and time limit, 58 system: each keeps its words
    static const QStringList own = {QStringLiteral("08"), QStringLiteral("25"), QStringLiteral("40"),
                                    QStringLiteral("53"), QStringLiteral("55"), QStringLiteral("57"),
                                    QStringLiteral("58")};
    // (a protocol error, 08P01, is the statement's: its parameters do not fit it)
    return state.size() == 5 && (!own.contains(state.left(2)) || state == QLatin1String("08P01"));
}

// Turns SQLite's English message into the SQLSTATE of the same mistake where there is one, so
// files and servers share the wording of Reason. The tests run in order and the first match
// decides.
QString FileError(const QString& message, const QString& sql, int byteOffset, Reach reach)
{
    // The engine's offset counts UTF-8 bytes from 0, negative when unknown. In "SELECT 价 x",
    // offset 11 covers 9 characters, as 价 takes three bytes, so the place is 10.
    int place = byteOffset < 0 ? 0 : int(QString::fromUtf8(sql.toUtf8().left(byteOffset)).toUcs4().size()) + 1;
    // A schema before the name is dropped: "main.Orders" is reported as "Orders".
    static const QRegularExpression noTable(QStringLiteral("^no such table: (?:\\w+\\.)?(.+)$"));
    static const QRegularExpression noFunction(QStringLiteral("^no such function: (.+)$"));
    static const QRegularExpression notAuthorized(QStringLiteral("^not authorized to use function: (.+)$"));
    const auto noName = [&sql, &place](const QString& state, const QString& name) {
        // (the engine gives no place of a name: its first word in the statement)
        if (place == 0) {
            // The name is escaped because it may hold pattern signs, and must stand as a word of
            // its own: looking for Orders passes over MyOrders.
            const QRegularExpression at(QStringLiteral("(?<![\\w.])") + QRegularExpression::escape(name) + QStringLiteral("(?!\\w)"),
                                        QRegularExpression::CaseInsensitiveOption);
            if (const auto m = at.match(sql); m.hasMatch())
                place = int(sql.left(m.capturedStart()).toUcs4().size()) + 1;
        }
        return ServerError(state, sql, place);
    };
    // A limited query is told the table is refused, not that it is missing, and gets no place.
    if (const auto m = noTable.match(message); m.hasMatch())
        return reach == Reach::Limited ? QueryAllowList::TableRefusedText(m.captured(1)) // as a server refuses it
                                       : noName(QStringLiteral("42P01"), m.captured(1));
    if (const auto m = noFunction.match(message); m.hasMatch())
        return reach == Reach::Limited ? QueryAllowList::FunctionRefusedText(m.captured(1))
                                       : noName(QStringLiteral("42883"), m.captured(1));
    if (const auto m = notAuthorized.match(message); m.hasMatch())
        return QueryAllowList::FunctionRefusedText(m.captured(1));
    // SQLite puts the offending word before "syntax error", hence the search anywhere in the
    // message. Incomplete input is placed one past the end, which Place words as the statement's
    // end.
    if (message.contains(QLatin1String("syntax error")) || message.startsWith(QLatin1String("unrecognized token"))
        || message == QLatin1String("incomplete input"))
        return SyntaxError(sql, message == QLatin1String("incomplete input") ? int(sql.toUcs4().size()) + 1 : place);
    struct Known {
        const char* start;
        const char* state;
    };
    // Each entry must be the beginning of SQLite's message, since names follow it, as in "no such
    // column: Price".
    static const Known known[] = {
        {"no such column", "42703"},
        {"ambiguous column name", "42702"},
        {"misuse of aggregate", "42803"},
        {"misuse of window function", "42P20"},
        {"a GROUP BY clause is required", "42803"},
        {"aggregate functions are not allowed", "42803"},
        {"wrong number of arguments to function", "42883"},
        {"no such window", "42P20"},
        {"circular reference", "42P19"},
        {"frame starting offset", "42P20"},
        {"frame ending offset", "42P20"},
        {"NOT NULL constraint failed", "23502"},
        {"FOREIGN KEY constraint failed", "23503"},
        {"UNIQUE constraint failed", "23505"},
        {"CHECK constraint failed", "23514"},
    };
    for (const Known& k : known)
        if (message.startsWith(QLatin1String(k.start)))
            return ServerError(QString::fromLatin1(k.state), sql, place);
    // the query language's functions tell a value they cannot take in Chinese ("类型不匹配: …",
    // "DateAdd: …", which may quote the value): as a server's functions are told
    static const QRegularExpression ownFunction(QStringLiteral("^([A-Za-z]+: )?[^\\x{0}-\\x{2e7f}]"));
    // Only the general sentence for P0001 is shown; the function's own message, with any value it
    // quotes, is left out.
    if (ownFunction.match(message).hasMatch())
        return ServerError(QStringLiteral("P0001"), sql, place);
    // The object's name comes earlier in this message, so its end is compared.
    if (message.endsWith(QLatin1String("already exists")))
        return ServerError(QStringLiteral("42P07"), sql, place);
    // Code 54011 is not used here because its sentence gives the server's limit of 1664 columns.
    if (message.startsWith(QLatin1String("too many columns")))
        return QStringLiteral("查询语句有误：结果的列太多，一个查询最多只能有 2000 列") + Place(sql, place);
    if (message.contains(QLatin1String("do not have the same number of result columns")))
        return QStringLiteral("查询语句有误：UNION 等两边的列数不同") + Place(sql, place);
    return QStringLiteral("查询语句有误，数据库不能执行它") + Place(sql, place);
}

} // namespace QueryErrorText

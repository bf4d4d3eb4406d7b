// A server database's copy read as data only: pg_restore lists it and writes its tables'
// definitions and rows as text to a pipe; the rows go into the program's own tables.
#include "db/ConnectionArchive.h"

#include "db/Connection.h"
#include "db/DbEngine.h"
#include "db/DbErrors.h"
#include "db/DbOpen.h"
#include "db/PgEngine.h"
#include "db/PgQueryRoles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace PgArchive {

namespace {

// The longest line outside a table's rows that the reading takes (the archive's statements
// are short; a longer one is no archive of pg_dump).
constexpr qsizetype kMaxLine = 1 << 20;

// What pg_restore's error lines mean for the operator.
QString RestoreToolReason(const QString& said)
{
    // The order of the tests matters: "could not open input file" also contains "input file", so
    // the narrower text has to be matched before the wider one, or a file that cannot be opened
    // would be reported as no backup at all. Words that match none of the tests get the general
    // reason at the end.
    if (said.contains(QLatin1String("unsupported version")))
        return QStringLiteral("备份文件由较新版本的数据库服务器做成，本机不能读");
    if (said.contains(QLatin1String("could not open input file")))
        return QStringLiteral("文件不能打开");
    if (said.contains(QLatin1String("input file")) || said.contains(QLatin1String("magic string")))
        return QStringLiteral("文件不是数据备份做成的备份");
    return QStringLiteral("备份文件不能读");
}

// pg_restore in a process of its own, ended when the reading ends however it ends.
class CRestoreTool {
public:
    explicit CRestoreTool(const QStringList& args)
    {
        m_process.start(QStringLiteral("pg_restore"), args, QIODevice::ReadOnly);
    }
    ~CRestoreTool()
    {
        // An exception thrown while the output is still being read gets here with the tool running
        // and perhaps blocked on a full pipe, so it is killed; the wait, at most five seconds,
        // lets the process be collected before the QProcess goes away.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    CRestoreTool(const CRestoreTool&) = delete;
    CRestoreTool& operator=(const CRestoreTool&) = delete;

    QProcess& Process() { return m_process; }
    bool Started() { return m_process.waitForStarted(30000); }
    // The tool's end: true when it ended well; otherwise why, in the operator's words (the
    // tool's own words go to the log).
    bool Finish(QString* why)
    {
        // Waits without a limit, so the output should have been read to its end first. A crash and
        // a nonzero exit code count alike as failure, and why is written only in that case.
        m_process.waitForFinished(-1);
        if (m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0)
            return true;
        const QString said = QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
        qWarning("pg_restore: %s", qUtf8Printable(said.isEmpty() ? m_process.errorString() : said));
        if (why)
            *why = RestoreToolReason(said);
        return false;
    }

private:
    QProcess m_process;
};

// All the output of a short run of the tool (a listing, the tables' definitions).
bool RunTool(const QStringList& args, QByteArray* out, QString* why)
{
    CRestoreTool tool(args);
    // A tool that did not start is told apart from one that failed, because then there is no error
    // output to read a reason from. why is written without a test here and must not be null; List
    // and TableColumns put a local string in its place when their caller gave none.
    if (!tool.Started()) {
        *why = QStringLiteral("无法运行pg_restore：") + tool.Process().errorString();
        return false;
    }
    QByteArray text;
    // waitForReadyRead turns false once the tool has ended, while bytes may still lie in the
    // buffer; the second condition and the read after the loop collect them. The caller's out is
    // set only after a good end, so a failed run leaves it as it was.
    while (tool.Process().waitForReadyRead(-1) || tool.Process().bytesAvailable() > 0)
        text += tool.Process().readAllStandardOutput();
    text += tool.Process().readAllStandardOutput();
    if (!tool.Finish(why))
        return false;
    *out = text;
    return true;
}

// A list of entries for --use-list: one id a line (the tool reads the number a line starts with).
std::unique_ptr<QTemporaryFile> UseList(const QVector<Entry>& entries)
{
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open())
        throw CDbException(QStringLiteral("无法写入临时文件"));
    QByteArray text;
    for (const Entry& e : entries)
        text += QByteArray::number(e.id) + "; 0 0\n";
    // The flush is needed because another process reads the file by its name: bytes still in this
    // program's buffer would be missing from the tool's list.
    if (file->write(text) != text.size() || !file->flush())
        throw CDbException(QStringLiteral("无法写入临时文件"));
    // The file is deleted when the returned object is destroyed, so the caller has to keep the
    // object until the tool has ended.
    return file;
}

// One SQL identifier at text[*at]: quoted ("…", "" for a quote) or plain up to a blank, a
// comma or a parenthesis. Moves *at past it; false when there is none.
bool ReadIdent(const QString& text, qsizetype* at, QString* ident)
{
    qsizetype i = *at;
    ident->clear();
    if (i >= text.size())
        return false;
    // In a quoted name a doubled quote stands for one quote and a single one ends the name: "a""b"
    // integer gives a"b and leaves *at on the blank before integer. A name whose closing quote is
    // missing is refused, with *at unmoved.
    if (text[i] == QLatin1Char('"')) {
        for (++i; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    *ident += QLatin1Char('"');
                    ++i;
                    continue;
                }
                *at = i + 1;
                return true;
            }
            *ident += text[i];
        }
        return false;
    }
    // A plain name ends at a dot too. From public.a.b the ident is a and .b is left over, which
    // the callers then refuse because they check what follows the name.
    while (i < text.size() && !text[i].isSpace() && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('(')
           && text[i] != QLatin1Char(')') && text[i] != QLatin1Char('.'))
        *ident += text[i++];
    *at = i;
    return !ident->isEmpty();
}

// "public.<ident>" at the start of text; the ident, and *at past it.
bool ReadPublicName(const QString& text, qsizetype* at, QString* name)
{
    static const QString prefix = QStringLiteral("public.");
    if (!text.mid(*at).startsWith(prefix))
        return false;
    *at += prefix.size();
    return ReadIdent(text, at, name);
}

QString Shown(const QString& line)
{
    // Keeps a message short whatever the archive holds: the first line, cut to 80 characters with
    // an ellipsis when it is longer.
    const QString first = line.trimmed().section(QLatin1Char('\n'), 0, 0);
    return first.size() > 80 ? first.left(80) + QStringLiteral("…") : first;
}

[[noreturn]] void Refuse(const QString& line)
{
    throw CDbException(QStringLiteral("备份文件含有本程序不接受的内容：%1").arg(Shown(line)));
}

CPgEngine& PgOf(CDbConnection& conn)
{
    // A closed connection has a null engine, for which the cast gives null as well, so it is
    // refused with the same message as an SQLite file.
    auto* pg = dynamic_cast<CPgEngine*>(conn.Engine());
    if (!pg)
        throw CDbException(QStringLiteral("不是服务器上的数据库"));
    return *pg;
}

QString ResultError(PGconn* conn, PGresult* res)
{
    // libpq gives no result object when it could not send the command or ran out of memory; the
    // message then has to come from the connection. The text belongs to libpq, so callers must
    // take it with this function before they call PQclear on the result.
    const char* text = res ? PQresultErrorMessage(res) : PQerrorMessage(conn);
    return QString::fromUtf8(text ? text : "").trimmed();
}

// The rows of one table going into target through COPY.
class CCopyIn {
public:
    CCopyIn(PGconn* conn, const QString& table, const QStringList& columns) : m_conn(conn), m_table(table)
    {
        // The server answers PGRES_COPY_IN when it is ready for rows. From then until the copy is
        // ended the connection can run no other statement. If the constructor throws, the
        // destructor does not run, which is right because no copy was opened.
        QStringList quoted;
        for (const QString& c : columns)
            quoted << DbQuoteName(c);
        const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(DbQuoteName(table), quoted.join(QStringLiteral(", ")));
        PGresult* res = PQexec(conn, sql.toUtf8().constData());
        const bool ok = res && PQresultStatus(res) == PGRES_COPY_IN;
        const QString err = ok ? QString() : ResultError(conn, res);
        PQclear(res);
        if (!ok)
            throw CDbException(QStringLiteral("数据表“%1”不能读入：%2").arg(table, err));
        m_open = true;
    }
    ~CCopyIn()
    {
        if (!m_open)
            return;
        // given up: the server undoes the rows of this statement
        PQputCopyEnd(m_conn, "stopped");
        // Results have to be fetched until libpq returns null; before that the connection would
        // not accept the next command. The error of the abandoned COPY is among them and is
        // dropped, as a destructor must not throw.
        while (PGresult* res = PQgetResult(m_conn))
            PQclear(res);
    }
    CCopyIn(const CCopyIn&) = delete;
    CCopyIn& operator=(const CCopyIn&) = delete;

    void Send(const char* data, qsizetype size)
    {
        if (size > 0 && PQputCopyData(m_conn, data, int(size)) != 1)
            throw CDbException(QStringLiteral("数据表“%1”不能读入：%2").arg(m_table, ResultError(m_conn, nullptr)));
    }
    void End()
    {
        // Cleared before anything can throw: the destructor still runs after a failed End and
        // would otherwise try to end the same copy a second time.
        m_open = false;
        QString err;
        if (PQputCopyEnd(m_conn, nullptr) != 1)
            err = ResultError(m_conn, nullptr);
        // Sending rows only queues them, so a bad value or a broken constraint usually shows up
        // here and not in Send. The first error is kept, and the loop goes on to the null result
        // so that the connection is free again before the exception is thrown.
        while (PGresult* res = PQgetResult(m_conn)) {
            if (err.isEmpty() && PQresultStatus(res) != PGRES_COMMAND_OK)
                err = ResultError(m_conn, res);
            PQclear(res);
        }
        if (!err.isEmpty())
            throw CDbException(QStringLiteral("数据表“%1”不能读入：%2").arg(m_table, err));
    }

private:
    PGconn* m_conn;
    QString m_table;
    bool m_open = false;
};

// The sequence of that name in target's public schema goes to value (is_called as given).
void SetSequence(PGconn* conn, const QString& name, const QByteArray& value, bool called)
{
    // The byte arrays are named variables because values holds bare pointers into them, which must
    // stay valid until PQexecParams returns.
    const QByteArray n = name.toUtf8();
    const QByteArray c = called ? "true" : "false";
    const char* values[3] = {value.constData(), c.constData(), n.constData()};
    // The sequence is looked up in the catalogue by name, so an unknown name gives no row instead
    // of a server error and can be reported in its own words below. A setval is not undone by a
    // rollback: a load that fails later leaves the sequence moved.
    PGresult* res = PQexecParams(conn,
                                 "SELECT setval(c.oid, $1::bigint, $2::boolean) FROM pg_class c "
                                 "JOIN pg_namespace s ON s.oid=c.relnamespace "
                                 "WHERE c.relkind='S' AND s.nspname='public' AND c.relname=$3",
                                 3, nullptr, values, nullptr, nullptr, 0);
    const bool ok = res && PQresultStatus(res) == PGRES_TUPLES_OK;
    const int rows = ok ? PQntuples(res) : 0;
    const QString err = ok ? QString() : ResultError(conn, res);
    PQclear(res);
    if (!ok)
        throw CDbException(QStringLiteral("序列“%1”不能设置：%2").arg(name, err));
    if (rows != 1)
        throw CDbException(QStringLiteral("备份文件含有本程序不建立的序列“%1”").arg(name));
}

} // namespace

const QStringList& Kinds()
{
    static const QStringList kinds = [] {
        QStringList k;
        for (const char* s :
             {"TABLE DATA", "SEQUENCE SET", "SEQUENCE OWNED BY", "MATERIALIZED VIEW DATA", "MATERIALIZED VIEW",
              "DEFAULT ACL", "FK CONSTRAINT", "CHECK CONSTRAINT", "EVENT TRIGGER", "LARGE OBJECT", "BLOB METADATA",
              "BLOBS", "BLOB", "ROW SECURITY", "POLICY", "DATABASE PROPERTIES", "DATABASE", "SHELL TYPE",
              "TEXT SEARCH PARSER", "TEXT SEARCH TEMPLATE", "TEXT SEARCH DICTIONARY", "TEXT SEARCH CONFIGURATION",
              "FOREIGN DATA WRAPPER", "FOREIGN TABLE", "FOREIGN SERVER", "SERVER", "USER MAPPING",
              "PUBLICATION TABLES IN SCHEMA", "PUBLICATION TABLE", "PUBLICATION", "SUBSCRIPTION TABLE",
              "SUBSCRIPTION", "STATISTICS DATA", "STATISTICS", "PROCEDURAL LANGUAGE", "ACCESS METHOD",
              "OPERATOR CLASS", "OPERATOR FAMILY", "OPERATOR", "AGGREGATE", "PROCEDURE", "FUNCTION", "TRANSFORM",
              "CAST", "COLLATION", "CONVERSION", "DOMAIN", "TYPE", "EXTENSION", "SCHEMA", "COMMENT",
              "SECURITY LABEL", "ACL", "INDEX ATTACH", "INDEX", "CONSTRAINT", "DEFAULT", "TRIGGER", "RULE", "VIEW",
              "SEQUENCE", "TABLE ATTACH", "TABLE", "ENCODING", "STDSTRINGS", "SEARCHPATH", "LANGUAGE"})
            k << QString::fromLatin1(s);
        // Longest first, because List takes the first kind that fits: an entry "TABLE DATA public
        // ..." also begins with "TABLE ", and with the short kind in front it would be read as a
        // TABLE in a schema called DATA. A new kind can be added anywhere in the list above.
        std::stable_sort(k.begin(), k.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return k;
    }();
    return kinds;
}

QString NameIn(const QString& rest, const QStringList& names)
{
    // Names may contain blanks and the listing does not quote them, so rest cannot simply be cut
    // at the first blank. The longest known name that ends at a blank or at the end of the text
    // wins: with the names "a" and "a b", the rest "a b owner" gives "a b". Without a match the
    // result is empty.
    QString best;
    for (const QString& n : names)
        if (n.size() > best.size() && rest.startsWith(n)
            && (rest.size() == n.size() || rest[n.size()] == QLatin1Char(' ')))
            best = n;
    return best;
}

bool List(const QString& file, QVector<Entry>* entries, QString* why)
{
    QString unused;
    if (!why)
        why = &unused;
    QByteArray out;
    if (!RunTool({QStringLiteral("--list"), file}, &out, why)) {
        *why = QStringLiteral("“%1”不能恢复：%2").arg(file, *why);
        return false;
    }
    // An entry such as "217; 0 16401 TABLE DATA public account owner" becomes id 217, kind "TABLE
    // DATA", schema "public" and rest "account owner". Lines that begin with a semicolon are the
    // listing's comments; any other line that does not fit the pattern fails the whole listing, so
    // no entry is dropped unnoticed.
    static const QRegularExpression line(QStringLiteral("^(\\d+); \\d+ \\d+ (.*)$"));
    QVector<Entry> read;
    for (const QString& text : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')))
            continue;
        const auto m = line.match(text);
        if (!m.hasMatch()) {
            *why = QStringLiteral("“%1”的目录不能读：%2").arg(file, Shown(text));
            return false;
        }
        Entry e;
        e.id = m.captured(1).toInt();
        const QString body = m.captured(2);
        // An entry of a kind not in Kinds() is kept as "?" with its whole text in rest and an
        // empty schema, which lets the caller see it and decide.
        e.kind = QStringLiteral("?");
        e.rest = body;
        for (const QString& kind : Kinds())
            if (body.startsWith(kind + QLatin1Char(' '))) {
                e.kind = kind;
                const QString after = body.mid(kind.size() + 1);
                e.schema = after.section(QLatin1Char(' '), 0, 0);
                e.rest = after.section(QLatin1Char(' '), 1);
                break;
            }
        read << e;
    }
    // Handed over only when every line was read; after a failure the caller's vector is unchanged.
    if (entries)
        *entries = std::move(read);
    return true;
}

bool TableColumns(const QString& file, const QVector<Entry>& tables, QHash<QString, QStringList>* columns, QString* why)
{
    QString unused;
    if (!why)
        why = &unused;
    // Declared out here so that the temporary list outlives the try block and is still on disk
    // while the tool runs.
    std::unique_ptr<QTemporaryFile> list;
    try {
        list = UseList(tables);
    } catch (const CDbException& e) {
        *why = e.Description();
        return false;
    }
    QByteArray out;
    if (!RunTool({QStringLiteral("--schema-only"), QStringLiteral("--use-list=") + list->fileName(),
                  QStringLiteral("--file=-"), file},
                 &out, why))
        return false;
    static const QRegularExpression create(QStringLiteral("^CREATE (?:UNLOGGED )?TABLE "));
    QHash<QString, QStringList> read;
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    // Scans the script for CREATE TABLE lines and takes the lines below each one, up to a line
    // beginning with ")", as column definitions, using the first identifier of each as the name. A
    // table outside the public schema, or a header with anything but "(" after the name, fails the
    // reading.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& text = lines[i];
        if (!create.match(text).hasMatch())
            continue;
        qsizetype at = create.match(text).capturedEnd();
        QString table;
        if (!ReadPublicName(text, &at, &table) || text.mid(at).trimmed() != QLatin1String("(")) {
            *why = QStringLiteral("备份文件含有本程序不建立的数据表：%1").arg(Shown(text));
            return false;
        }
        QStringList cols;
        for (++i; i < lines.size() && !lines[i].startsWith(QLatin1Char(')')); ++i) {
            const QString def = lines[i].trimmed();
            qsizetype p = 0;
            QString name;
            if (!ReadIdent(def, &p, &name)) {
                *why = QStringLiteral("数据表“%1”的定义不能读：%2").arg(table, Shown(def));
                return false;
            }
            // An unquoted CONSTRAINT at the start of a line opens a table constraint, not a
            // column. A column that really has this name is written in quotes, and the test on the
            // first character keeps it.
            if (!def.startsWith(QLatin1Char('"')) && name == QLatin1String("CONSTRAINT"))
                continue;
            cols << name;
        }
        // A second definition would silently replace the first one's columns in the hash, so it is
        // refused.
        if (read.contains(table)) {
            *why = QStringLiteral("备份文件两次含有数据表“%1”").arg(table);
            return false;
        }
        read.insert(table, cols);
    }
    if (columns)
        *columns = std::move(read);
    return true;
}

void LoadRows(CDbConnection& target, const QString& file, const QVector<Entry>& dataEntries,
              const QHash<QString, QStringList>& columns, const LoadCallbacks& callbacks)
{
    // The script of pg_restore is never run as SQL. It is read piece by piece: headerLine accepts
    // the few known statements outside the rows, and a COPY header opens a CCopyIn through which
    // consume passes the row bytes on unchanged. Errors are thrown, and no transaction is opened
    // here, so tables finished before an error stay filled unless the caller has one open.
    PGconn* conn = PgOf(target).Handle();
    auto list = UseList(dataEntries);
    // The order of the locals matters when an exception leaves the function: copy, declared later,
    // goes first and ends the COPY on the server, then the tool is killed, and last the list file
    // it reads is deleted.
    CRestoreTool tool({QStringLiteral("--data-only"), QStringLiteral("--use-list=") + list->fileName(),
                       QStringLiteral("--file=-"), file});
    if (!tool.Started())
        throw CDbException(QStringLiteral("无法运行pg_restore：") + tool.Process().errorString());

    static const QRegularExpression setval(
        QStringLiteral("^SELECT pg_catalog\\.setval\\('((?:[^']|'')*)', (\\d+), (true|false)\\);$"));
    QSet<QString> loaded;
    std::unique_ptr<CCopyIn> copy; // the table whose rows are being read, if any
    QString table;
    qint64 rows = 0;
    int tableIndex = 0;
    QByteArray buffer;
    bool atLineStart = true; // in a table's rows: whether buffer starts a line

    // The callback may run while a COPY is open on target's connection, as it does right after a
    // table's header, so it must not run statements on that connection.
    auto report = [&] {
        if (callbacks.progress)
            callbacks.progress(table, tableIndex, rows);
    };
    auto headerLine = [&](const QString& text) {
        if (text.isEmpty() || text.startsWith(QLatin1String("--")) || text.startsWith(QLatin1String("SET "))
            || text.startsWith(QLatin1String("SELECT pg_catalog.set_config('search_path', '', false);"))
            || text.startsWith(QLatin1String("\\restrict ")) || text.startsWith(QLatin1String("\\unrestrict ")))
            return; // the tool's own settings of its script: nothing of them runs here
        // For setval('public.t_id_seq', 57, true) the sequence t_id_seq is set to 57 and next
        // gives 58; with false it would give 57 itself. The name is quoted twice over, as a string
        // and as an identifier: the doubled single quotes are undone here, the double quotes in
        // ReadIdent. Anything left after the name refuses the line.
        if (const auto m = setval.match(text); m.hasMatch()) {
            QString regclass = m.captured(1);
            regclass.replace(QLatin1String("''"), QLatin1String("'"));
            qsizetype at = 0;
            QString name;
            if (!ReadPublicName(regclass, &at, &name) || at != regclass.size())
                Refuse(text);
            SetSequence(conn, name, m.captured(2).toLatin1(), m.captured(3) == QLatin1String("true"));
            return;
        }
        static const QString head = QStringLiteral("COPY ");
        if (!text.startsWith(head))
            Refuse(text);
        qsizetype at = head.size();
        QString name;
        // A table must be in the public schema, be among the given columns and come once; a second
        // COPY for it is refused before any of its rows are sent.
        if (!ReadPublicName(text, &at, &name) || !columns.contains(name) || loaded.contains(name))
            Refuse(text);
        QStringList cols;
        if (text.mid(at, 2) != QLatin1String(" ("))
            Refuse(text);
        at += 2;
        for (;;) {
            QString col;
            if (!ReadIdent(text, &at, &col))
                Refuse(text);
            cols << col;
            if (text.mid(at, 2) == QLatin1String(", ")) {
                at += 2;
                continue;
            }
            break;
        }
        if (text.mid(at) != QLatin1String(") FROM stdin;"))
            Refuse(text);
        // Compared sorted, since the order of the columns may differ: the COPY statement names
        // them in the archive's order, so each value still reaches its own column. The count
        // against the set refuses a name that appears twice.
        QStringList want = columns.value(name), got = cols;
        want.sort();
        got.sort();
        if (want != got || cols.size() != int(QSet<QString>(cols.begin(), cols.end()).size()))
            throw CDbException(QStringLiteral("备份文件中数据表“%1”的列与本程序的不同").arg(name));
        loaded.insert(name);
        table = name;
        rows = 0;
        copy = std::make_unique<CCopyIn>(conn, name, cols);
        atLineStart = true;
        report();
    };
    // Takes what the buffer holds: lines outside the rows, rows up to their end mark "\.".
    auto consume = [&](bool last) {
        static const QByteArray endMark = QByteArrayLiteral("\\.\n");
        static const QByteArray endAfterRow = QByteArrayLiteral("\n\\.\n");
        qsizetype pos = 0;
        while (pos < buffer.size()) {
            if (!copy) {
                const qsizetype nl = buffer.indexOf('\n', pos);
                // A line without its end waits for the next piece, and more than 1 MiB of it is
                // refused so that the buffer cannot grow without bound. After the last piece there
                // is nothing to wait for, and the remainder is taken as a line.
                if (nl < 0) {
                    if (last && pos < buffer.size())
                        headerLine(QString::fromUtf8(buffer.mid(pos)));
                    else if (buffer.size() - pos > kMaxLine)
                        Refuse(QString::fromUtf8(buffer.mid(pos, 200)));
                    if (last)
                        pos = buffer.size();
                    break;
                }
                headerLine(QString::fromUtf8(buffer.constData() + pos, nl - pos));
                pos = nl + 1;
                continue;
            }
            // the rows: forwarded as they come, up to the line "\."
            if (atLineStart && buffer.size() - pos >= endMark.size()
                && std::memcmp(buffer.constData() + pos, endMark.constData(), size_t(endMark.size())) == 0) {
                // Reached directly after the header for a table without rows, and otherwise after
                // the branch below has sent the last row. The final report still carries this
                // table's index; the index moves on afterwards.
                copy->End();
                copy.reset();
                report();
                ++tableIndex;
                pos += endMark.size();
                continue;
            }
            const qsizetype end = buffer.indexOf(endAfterRow, pos);
            if (end >= 0) {
                // The line break before the end mark belongs to the last row and is sent with it;
                // the mark itself is not. A break inside a value is escaped in COPY's text format,
                // so each line break counts one row: "1\ta\n2\tb\n\.\n" sends 8 bytes and counts
                // 2.
                copy->Send(buffer.constData() + pos, end + 1 - pos);
                rows += std::count(buffer.constData() + pos, buffer.constData() + end + 1, '\n');
                pos = end + 1;
                atLineStart = true;
                continue;
            }
            // keep what could begin the end mark for the next piece
            const qsizetype keep = std::min<qsizetype>(buffer.size() - pos, endAfterRow.size() - 1);
            // The end mark with the break before it is 4 bytes long, so up to 3 bytes are held
            // back. If a piece ends in "5\tx\n\.", the part "5\tx" is sent and "\n\." stays; when
            // the next piece brings "\n", the mark is whole and is found. Sending everything at
            // once would pass a split mark to the server as row data.
            const qsizetype send = buffer.size() - pos - keep;
            if (send > 0) {
                copy->Send(buffer.constData() + pos, send);
                rows += std::count(buffer.constData() + pos, buffer.constData() + pos + send, '\n');
                atLineStart = buffer[pos + send - 1] == '\n';
                pos += send;
            }
            // Bytes held back when the output has ended cannot become an end mark any more, so the
            // archive was cut off inside this table.
            if (last && pos < buffer.size())
                throw CDbException(QStringLiteral("备份文件中数据表“%1”的数据不完整").arg(table));
            break;
        }
        // What was not taken moves to the front, where the next piece is appended to it.
        buffer.remove(0, pos);
    };

    QProcess& process = tool.Process();
    qint64 lastReport = 0;
    for (;;) {
        // The short wait makes the loop turn, and with it callbacks.check run, even while the tool
        // is silent. An exception from check leaves through the destructors, which end the open
        // COPY and kill the tool.
        const bool more = process.waitForReadyRead(200);
        if (callbacks.check)
            callbacks.check();
        buffer += process.readAllStandardOutput();
        consume(false);
        if (rows - lastReport >= 50000) {
            lastReport = rows;
            report();
        }
        // A wait that brought nothing is not yet the end; the process must also have stopped and
        // its buffer be empty.
        if (!more && process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
    }
    buffer += process.readAllStandardOutput();
    consume(true);
    QString why;
    // The tool's own failure is reported before the test for an open copy, because it explains why
    // the rows stopped.
    if (!tool.Finish(&why))
        throw CDbException(why);
    if (copy)
        throw CDbException(QStringLiteral("备份文件中数据表“%1”的数据不完整").arg(table));
}

namespace {

// The rows of a catalogue query on target (texts), or a CDbException.
QVector<QStringList> Rows(PGconn* conn, const char* sql)
{
    // The rows are copied into strings and the result is freed before returning, so callers can
    // run other statements on the connection while they loop over them. A NULL arrives as an empty
    // text.
    PGresult* res = PQexec(conn, sql);
    if (!res || PQresultStatus(res) != PGRES_TUPLES_OK) {
        const QString err = ResultError(conn, res);
        PQclear(res);
        throw CDbException(QStringLiteral("无法读取数据库结构：") + err);
    }
    QVector<QStringList> rows;
    for (int r = 0; r < PQntuples(res); ++r) {
        QStringList row;
        for (int c = 0; c < PQnfields(res); ++c)
            row << QString::fromUtf8(PQgetvalue(res, r, c));
        rows << row;
    }
    PQclear(res);
    return rows;
}

} // namespace

SetAside PrepareTarget(CDbConnection& target)
{
    CPgEngine& pg = PgOf(target);
    PGconn* conn = pg.Handle();
    SetAside aside;
    QStringList tables;
    for (const QStringList& row : Rows(conn, "SELECT quote_ident(tablename) FROM pg_tables WHERE schemaname='public' "
                                             "ORDER BY tablename"))
        tables << row[0];
    // One statement for all the tables: the server refuses to truncate a table that another one's
    // foreign key refers to, unless both are truncated together.
    if (!tables.isEmpty())
        pg.ExecRaw(QStringLiteral("TRUNCATE TABLE ") + tables.join(QStringLiteral(", ")));
    // Indexes are dropped so that the rows load without updating them, and their definitions are
    // kept in aside for FinishTarget. An index that a constraint uses stays, since the server will
    // not drop it on its own; primary keys and unique constraints are therefore checked during the
    // load.
    for (const QStringList& row :
         Rows(conn, "SELECT quote_ident(c.relname), pg_get_indexdef(c.oid) FROM pg_index x "
                    "JOIN pg_class c ON c.oid=x.indexrelid JOIN pg_namespace n ON n.oid=c.relnamespace "
                    "WHERE n.nspname='public' AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid=x.indexrelid) "
                    "ORDER BY c.relname")) {
        pg.ExecRaw(QStringLiteral("DROP INDEX public.") + row[0]);
        aside.indexes << row[1];
    }
    // The tables' own triggers must not fire for rows that are merely copied. USER leaves the
    // internal triggers of foreign keys on, so those are still checked while loading and the order
    // of the tables matters to them.
    for (const QStringList& row :
         Rows(conn, "SELECT DISTINCT quote_ident(c.relname) FROM pg_trigger t JOIN pg_class c ON c.oid=t.tgrelid "
                    "JOIN pg_namespace n ON n.oid=c.relnamespace WHERE n.nspname='public' AND NOT t.tgisinternal")) {
        pg.ExecRaw(QStringLiteral("ALTER TABLE public.%1 DISABLE TRIGGER USER").arg(row[0]));
        aside.triggeredTables << row[0];
    }
    return aside;
}

void FinishTarget(CDbConnection& target, const SetAside& setAside, const std::function<void(int, int)>& progress)
{
    // The counterpart of PrepareTarget, to be called after LoadRows with the SetAside it returned.
    // Until it has run, the target lacks its dropped indexes and its triggers are off.
    CPgEngine& pg = PgOf(target);
    PGconn* conn = pg.Handle();
    const int total = int(setAside.indexes.size());
    // progress gets the number of indexes already built before each one, and total, total at the
    // end. Without indexes it is called once with 0, 0, so a receiver must not divide by the
    // total.
    for (int i = 0; i < total; ++i) {
        if (progress)
            progress(i, total);
        pg.ExecRaw(setAside.indexes[i]);
    }
    if (progress)
        progress(total, total);
    for (const QString& table : setAside.triggeredTables)
        pg.ExecRaw(QStringLiteral("ALTER TABLE public.%1 ENABLE TRIGGER USER").arg(table));
    // an autonumber never hands out a key its rows already hold
    for (const QStringList& row :
         Rows(conn, "SELECT quote_ident(table_name), quote_ident(column_name), "
                    "quote_literal('public.' || quote_ident(table_name)), quote_literal(column_name) "
                    "FROM information_schema.columns WHERE table_schema='public' AND is_identity='YES'"))
        pg.ExecRaw(QStringLiteral("SELECT setval(x.s, x.m) FROM (SELECT pg_get_serial_sequence(%3, %4)::regclass AS s, "
                                  "(SELECT max(%2) FROM public.%1) AS m) x "
                                  "WHERE x.m IS NOT NULL AND x.m > COALESCE(pg_sequence_last_value(x.s), 0)")
                       .arg(row[0], row[1], row[2], row[3]));
    // Comes last, so that the planner's statistics describe the loaded rows and not the tables as
    // they were before.
    pg.ExecRaw(QStringLiteral("ANALYZE"));
}

QHash<QString, QStringList> TargetColumns(CDbConnection& target)
{
    // Ordinary tables only, without system columns (attnum of 0 or less) and dropped ones, which
    // stay in the catalogue. The names are plain, not quoted, as are those that TableColumns
    // gives, so the two can be compared directly.
    QHash<QString, QStringList> columns;
    for (const QStringList& row :
         Rows(PgOf(target).Handle(), "SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid=a.attrelid "
                                     "JOIN pg_namespace n ON n.oid=c.relnamespace WHERE n.nspname='public' "
                                     "AND c.relkind='r' AND a.attnum>0 AND NOT a.attisdropped ORDER BY c.relname, a.attnum"))
        columns[row[0]] << row[1];
    return columns;
}

QString ConninfoOf(CDbConnection& conn)
{
    return PgOf(conn).Conninfo();
}

QString ConninfoFor(const QString& conninfo, const QString& database)
{
    // The text is taken apart by libpq instead of being edited, so both the key=value form and the
    // URI form work. The options and the error text are libpq's memory and need its own functions
    // to free them.
    char* err = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &err);
    if (!options) {
        const QString why = QString::fromUtf8(err ? err : "");
        PQfreemem(err);
        throw CDbException(QStringLiteral("数据库连接参数不正确：") + why);
    }
    QStringList parts;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const QString key = QString::fromUtf8(o->keyword);
        // Options without a value were not given in conninfo; leaving them out lets libpq apply
        // its own defaults on the new connection. The old dbname is skipped because the wanted one
        // is added at the end.
        if (key == QLatin1String("dbname") || !o->val)
            continue;
        parts << key + QLatin1Char('=') + DbConninfoValue(QString::fromUtf8(o->val));
    }
    PQconninfoFree(options);
    parts << QStringLiteral("dbname=") + DbConninfoValue(database);
    return parts.join(QLatin1Char(' '));
}

QString DatabaseOf(const QString& conninfo)
{
    // Returns an empty name both when conninfo cannot be parsed and when it names no database;
    // unlike ConninfoFor it does not throw.
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    QString name;
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, "dbname") == 0 && o->val)
            name = QString::fromUtf8(o->val);
    if (options)
        PQconninfoFree(options);
    return name;
}

namespace {
int CountOf(PGconn* conn, const QByteArray& sql, const QByteArray& param)
{
    // A null param, not merely an empty one, means that the query has no placeholder; the array is
    // still passed, but with a count of 0 libpq does not look at it.
    const char* values[1] = {param.constData()};
    PGresult* res = PQexecParams(conn, sql.constData(), param.isNull() ? 0 : 1, nullptr, values, nullptr, nullptr, 0);
    const bool ok = res && PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1;
    const int n = ok ? QByteArray(PQgetvalue(res, 0, 0)).toInt() : 0;
    const QString err = ok ? QString() : ResultError(conn, res);
    PQclear(res);
    if (!ok)
        throw CDbException(QStringLiteral("无法查看服务器上的连接：") + err);
    return n;
}
} // namespace

namespace {
// The condition on pg_stat_activity of a free query's session (an operator's role, or the
// administrator's statements, db/PgQueryRoles.h): each is part of a workstation that has its
// own session open, never a workstation of its own.
QByteArray FreeQuerySession()
{
    // The outer parentheses are part of the condition: callers put AND or AND NOT in front of it,
    // which would otherwise bind to the first half only.
    return QByteArrayLiteral("(application_name='") + PgQueryRoles::kApplication
           + QByteArrayLiteral("' OR usename ~ '^vq_[0-9a-f]{32}$')");
}
} // namespace

int OtherSessions(CDbConnection& conn)
{
    // Leaves out this connection's own session and the server's background processes, so 0 means
    // that no other workstation's session is on this database.
    return CountOf(PgOf(conn).Handle(),
                   "SELECT count(*) FROM pg_stat_activity WHERE datname=current_database() "
                   "AND pid<>pg_backend_pid() AND backend_type='client backend' AND NOT "
                       + FreeQuerySession(),
                   QByteArray());
}

int SessionsOn(const QString& maintenanceConninfo, const QString& database)
{
    // Asks over a connection of its own, since the database in question need not be open here.
    // That connection is not excluded from the count, so maintenanceConninfo has to name a
    // different database than the one asked about.
    CPgEngine engine(maintenanceConninfo);
    return CountOf(engine.Handle(),
                   "SELECT count(*) FROM pg_stat_activity WHERE datname=$1 AND backend_type='client backend' AND NOT "
                       + FreeQuerySession(),
                   database.toUtf8());
}

void SwapDatabases(const QString& maintenanceConninfo, const QString& live, const QString& fresh, const QString& kept)
{
    // The server will not rename a database that has sessions, nor the one a connection is itself
    // on, so the work is done from the maintenance database. Sessions of other workstations are
    // not ended here and have to be gone before the call. pg_has_role limits the ending to roles
    // this login belongs to, as the server refuses it for others. live is renamed to kept first,
    // which frees the name that fresh then takes.
    CPgEngine engine(maintenanceConninfo);
    // the free query's sessions of this workstation (the only ones left once no other
    // workstation is connected) end, as closing the set ends them: they would refuse the swap
    PQclear(engine.Run(QString::fromLatin1("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                                           "WHERE datname=$1 AND pid<>pg_backend_pid() "
                                           "AND pg_has_role(usesysid, 'MEMBER') AND "
                                           + FreeQuerySession()),
                       {live.toUtf8()}));
    // both renames or neither
    CPgEngine::RenameDatabases(maintenanceConninfo, {{live, kept}, {fresh, live}});
}

} // namespace PgArchive

/*
 * Rewrites the application's SQL into statements PostgreSQL accepts. TranslateScript cuts a script
 * into statements and gives each to TranslateStatement, which takes apart table and column
 * definitions itself and passes other text to Translate. Translate walks the text once, treating
 * literals, quoted names, dates and parameters apart from plain SQL, so that word replacements do
 * not touch quoted text. Column definitions go through ParseColumn and MapType, which choose the
 * server type and keep the declared type for a column comment. One statement may therefore become
 * several, or none, and their order matters.
 */
#include "db/PgDialect.h"

#include "db/DbTypes.h"
#include "db/SqlDialect.h"

#include <QRegularExpression>

namespace PgDialect {

namespace {

// Folds the name before quoting it, because the server lowers unquoted names but takes quoted ones
// exactly; both spellings must reach the same object. Ab"c becomes "ab""c".
QString Quote(const QString& name)
{
    QString q = FoldName(name);
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Takes off one matching outer pair of quotes, brackets or backquotes; a name without such a pair
// is only trimmed.
QString Unquote(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2
        && ((name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            || (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
            || (name.startsWith(QLatin1Char('`')) && name.endsWith(QLatin1Char('`')))))
        name = name.mid(1, name.size() - 2);
    return name;
}

// The last word of out (letters, digits and "_" before its closing blanks), or empty.
QString LastWord(const QString& out)
{
    int end = int(out.size());
    while (end > 0 && out[end - 1].isSpace())
        --end;
    int start = end;
    while (start > 0 && (out[start - 1].isLetterOrNumber() || out[start - 1] == QLatin1Char('_')))
        --start;
    // Empty when out ends in a sign or bracket, which ComparesWithText relies on to go on to its
    // test of the last character.
    return out.mid(start, end - start);
}

// Whether what out ends with compares with the value that follows: a comparison's sign or
// LIKE (ILIKE once translated).
bool ComparesWithText(const QString& out)
{
    // A closing word decides alone: after LIKE the answer is yes, after any other word no. Only
    // without a word does the last character count, so ">=" and "<>" are caught by their second
    // sign.
    const QString word = LastWord(out);
    if (!word.isEmpty())
        return word.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0
            || word.compare(QLatin1String("ilike"), Qt::CaseInsensitive) == 0;
    int end = int(out.size());
    while (end > 0 && out[end - 1].isSpace())
        --end;
    const QChar last = end > 0 ? out[end - 1] : QChar();
    return last == QLatin1Char('=') || last == QLatin1Char('<') || last == QLatin1Char('>');
}

// Whether the "[" at i opens the server's array brackets: empty ("text[]") or a number
// ("a[1]") right after a name or a closing bracket.
bool IsArrayBrackets(const QString& sql, int i)
{
    const int close = int(sql.indexOf(QLatin1Char(']'), i + 1));
    if (close < 0 || i == 0)
        return false;
    // Brackets after a blank or a sign open a quoted name instead: "text[]" is an array, while
    // "FROM [2020]" names a table.
    const QChar before = sql[i - 1];
    if (!(before.isLetterOrNumber() || before == QLatin1Char('_') || before == QLatin1Char(')')
          || before == QLatin1Char(']') || before == QLatin1Char('"')))
        return false;
    for (int k = i + 1; k < close; ++k)
        if (!sql[k].isDigit())
            return false;
    return true;
}

// The last non-blank character of out before its end, or 0.
QChar LastSignificant(const QString& out)
{
    for (int i = out.size() - 1; i >= 0; --i)
        if (!out[i].isSpace())
            return out[i];
    return QChar();
}

// Handles text with no quotes, dates or parameters in it. The text already written is passed as
// before, so that a yes/no word at the start of this part can still be judged by what precedes it.
QString TranslatePlain(const QString& part, const QString& before)
{
    static const QRegularExpression deleteStar(QStringLiteral("\\bDELETE\\s+\\*\\s+FROM\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    // The lookbehind leaves an existing ILIKE alone, which would otherwise become IILIKE. ILIKE is
    // the server's match that ignores letter case.
    static const QRegularExpression like(QStringLiteral("(?<![A-Za-z_])LIKE\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression boolWord(QStringLiteral("\\b(false|true)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString s = part;
    s.replace(deleteStar, QStringLiteral("DELETE FROM"));
    s.replace(like, QStringLiteral("ILIKE"));
    // A yes/no word compared as a number stores as the numbers yes/no columns hold.
    QString out;
    int last = 0;
    for (auto it = boolWord.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        const QChar prev = LastSignificant(before + out);
        // "a = True" becomes "a = -1" and "a <> false" becomes "a <> 0", while "WHERE true" keeps
        // its word, since the server wants a boolean there.
        const bool numeric = prev == QLatin1Char('=') || prev == QLatin1Char('<') || prev == QLatin1Char('>')
            || prev == QLatin1Char(',');
        const bool isTrue = m.captured(1).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        out += numeric ? (isTrue ? QStringLiteral("-1") : QStringLiteral("0"))
                       : (isTrue ? QStringLiteral("true") : QStringLiteral("false"));
        last = m.capturedEnd();
    }
    out += s.mid(last);
    return out;
}

struct PgType {
    QString pg;       // PostgreSQL type
    QString declared; // the declared type as the layer reads it
    bool identity = false;
};

// Maps a column's type words and constraints (as the template writes them) to PostgreSQL.
PgType MapType(const QString& typeWords, const QString& constraints)
{
    PgType t;
    QString declared = typeWords.trimmed();
    const QString upper = declared.toUpper();
    const QString cons = constraints.toUpper();
    static const QRegularExpression identityRe(QStringLiteral("^INT(EGER)?\\s+IDENTITY\\s*\\(.*\\)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // The case-insensitive collation is written among the constraints but decides the type here:
    // such text columns become citext, and ParseColumn then strips the collation.
    const bool nocase = cons.contains(QLatin1String("COLLATE NOCASE"));
    static const QRegularExpression sized(QStringLiteral("\\(\\s*(\\d+)"));
    const auto sm = sized.match(upper);
    // The first number in parentheses, 20 for VARCHAR(20); 0 means no length was given, and the
    // text is then unlimited.
    const int size = sm.hasMatch() ? sm.captured(1).toInt() : 0;
    // Autonumber spellings such as INT IDENTITY(1,1) or COUNTER all become a bigint identity
    // declared as INTEGER, so the column comment does not depend on which one was used.
    if (identityRe.match(upper).hasMatch() || upper == QLatin1String("COUNTER")
        || upper == QLatin1String("AUTOINCREMENT")) {
        t.pg = QStringLiteral("bigint");
        t.identity = true;
        declared = QStringLiteral("INTEGER");
    } else if (upper == QLatin1String("DATE")) {
        // Dates are stored as text; the declared type in the comment is what still marks the
        // column as a date.
        t.pg = QStringLiteral("text");
        declared = QStringLiteral("DATETIME");
    } else {
        int kind = adVarWChar, definedSize = 0;
        DbClassifyDeclaredType(upper, kind, definedSize);
        switch (kind) {
        case adSmallInt: case adBoolean: t.pg = QStringLiteral("smallint"); break;
        case adInteger: case adBigInt: t.pg = QStringLiteral("bigint"); break;
        case adSingle: case adDouble: case adCurrency: t.pg = QStringLiteral("double precision"); break;
        case adDate: t.pg = QStringLiteral("text"); break;
        case adLongVarBinary: t.pg = QStringLiteral("bytea"); break;
        case adLongVarWChar: t.pg = nocase ? QStringLiteral("citext") : QStringLiteral("text"); break;
        default:
            // a fixed-size text is stored without padding, as on the file engine, and keeps
            // its declared type: CHAR(n) reads back as CHAR(n)
            t.pg = nocase ? QStringLiteral("citext")
                          : (size > 0 ? QStringLiteral("varchar(%1)").arg(size) : QStringLiteral("text"));
            break;
        }
        // As in SQLite, a primary key declared exactly INTEGER numbers itself; another integer
        // type needs AUTOINCREMENT as well.
        if (kind == adInteger && cons.contains(QLatin1String("PRIMARY KEY"))
            && (cons.contains(QLatin1String("AUTOINCREMENT")) || upper == QLatin1String("INTEGER")))
            t.identity = true;
    }
    t.declared = declared;
    return t;
}

// Splits a column list at commas outside parentheses and quotes.
QStringList SplitTopLevel(const QString& body)
{
    // "a DECIMAL(10,2), b TEXT" gives two parts, as the inner comma stands at depth 1. A doubled
    // quote closes and reopens the quoted text, so it needs no case of its own. An empty part
    // between two commas is kept, and ParseColumn then refuses it; an empty tail is dropped.
    QStringList parts;
    int depth = 0;
    QString cur;
    QChar quote;
    for (QChar c : body) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        parts << cur.trimmed();
    return parts;
}

struct ColumnDef {
    QString name;
    QString sql;      // the PostgreSQL column definition
    QString pgType;   // its PostgreSQL type
    QString declared; // for the comment
    bool identity = false;
};

// Splits a definition into name, type words and constraints, then puts it together again for the
// server. "ID COUNTER PRIMARY KEY" gives "id" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY.
// False means that no column name was found.
bool ParseColumn(const QString& def, ColumnDef& out)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\"[^\"]+\"|\\[[^\\]]+\\]|`[^`]+`|[^\\s(]+)\\s*(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(def);
    if (!m.hasMatch())
        return false;
    out.name = Unquote(m.captured(1));
    const QString rest = m.captured(2).trimmed();
    // The type words run up to the first constraint keyword.
    static const QRegularExpression consRe(
        QStringLiteral("\\b(PRIMARY|NOT|NULL|DEFAULT|COLLATE|UNIQUE|CHECK|REFERENCES|CONSTRAINT|GENERATED)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const auto cm = consRe.match(rest);
    const QString typeWords = cm.hasMatch() ? rest.left(cm.capturedStart()).trimmed() : rest;
    QString cons = cm.hasMatch() ? rest.mid(cm.capturedStart()).trimmed() : QString();
    // Has to run before the replacement below: MapType reads AUTOINCREMENT and COLLATE NOCASE from
    // the constraints, and the server would reject both words there.
    const PgType t = MapType(typeWords, cons);
    static const QRegularExpression dropRe(QStringLiteral("\\b(AUTOINCREMENT|COLLATE\\s+NOCASE)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    cons.replace(dropRe, QString());
    static const QRegularExpression pkRe(QStringLiteral("\\bPRIMARY\\s+KEY\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString sql = Quote(out.name) + QLatin1Char(' ') + t.pg;
    if (t.identity) {
        // BY DEFAULT, not ALWAYS, so that an insert may still bring its own key; the key sync
        // trigger deals with such rows.
        sql += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
        if (pkRe.match(cons).hasMatch()) {
            // Taken out of the constraints because it is added right after the identity clause;
            // left in, PRIMARY KEY would appear twice.
            cons.replace(pkRe, QString());
            sql += QStringLiteral(" PRIMARY KEY");
        }
    }
    cons = cons.simplified();
    if (!cons.isEmpty())
        sql += QLatin1Char(' ') + Translate(cons);
    out.sql = sql;
    out.pgType = t.pg;
    out.declared = t.declared;
    out.identity = t.identity;
    return true;
}

// Stores the declared type on the server as the column's comment, since several declared types
// share one server type: a date and a memo are both text.
QString CommentOn(const QString& table, const ColumnDef& c)
{
    QString text = c.declared;
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    // All values go into one arg call, so a "%1" inside a name or type is not itself replaced. The
    // same holds for the other statements built this way.
    return QStringLiteral("COMMENT ON COLUMN %1.%2 IS '%3'").arg(Quote(table), Quote(c.name), text);
}

// A key written explicitly (a row re-created with its old key, a row carried over from a
// branch) moves the table's autonumber past it, as it does in SQLite, whoever wrote it.
// The trigger's condition names the table's sequence itself, looked up once when the
// trigger is made: it is evaluated for every row inserted, and a lookup of the sequence by
// the table's name there costs a catalogue search per row.
QStringList KeySyncStatements(const QString& table, const QString& column)
{
    auto literal = [](QString s) { return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''); };
    const QString trigger = FoldName(table) + QStringLiteral("_keysync");
    // The first statement makes one function shared by all tables, hence OR REPLACE. It takes the
    // key column's name as trigger argument and reads that column from the new row through JSON;
    // after key 500 the sequence gives 501. The second builds the table's trigger.
    // pg_get_serial_sequence parses its table argument as an identifier but takes the column name
    // literally, so the table is quoted inside its literal and the column only folded.
    return {
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION vendaron_key_sync() RETURNS trigger LANGUAGE plpgsql AS $f$ "
            "BEGIN PERFORM setval(pg_get_serial_sequence(format('%I.%I', TG_TABLE_SCHEMA, TG_TABLE_NAME), TG_ARGV[0]), "
            "(to_jsonb(NEW) ->> TG_ARGV[0])::bigint, true); RETURN NULL; END $f$"),
        QStringLiteral("DO $k$ BEGIN EXECUTE format(%1, %2, %3, %4, pg_get_serial_sequence(%5, %4), %4); END $k$")
            .arg(literal(QString::fromLatin1(kKeySyncTriggerFormat)), literal(trigger), literal(FoldName(table)),
                 literal(FoldName(column)), literal(Quote(table))),
    };
}

} // namespace

// Lowers A to Z and nothing else: "销货ABC" becomes "销货abc", and letters outside ASCII stay as they
// are, whatever the locale.
QString FoldName(const QString& name)
{
    QString s = name;
    for (QChar& c : s)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return s;
}

bool IsSchemaStatement(const QString& sql)
{
    // Eight characters are enough for the longest word tested, and spare turning a whole long
    // statement to upper case.
    const QString head = sql.trimmed().left(8).toUpper();
    return head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("ALTER"))
        || head.startsWith(QLatin1String("DROP"));
}

QString Translate(const QString& jetSql, const QSet<QString>& dateColumns)
{
    // the classic operators and functions of typed queries first (JetFunctions.h); what
    // remains is the layer's dialect
    const QString sql = JetSql::Translate(jetSql, SqlEngine::PostgreSQL, dateColumns);
    QString out;
    out.reserve(sql.size() + 16);
    // Plain SQL gathers here until something quoted, a date or a parameter turns up, so that
    // TranslatePlain sees whole words and phrases.
    QString plain;
    int param = 0;
    const int n = sql.size();
    int i = 0;
    // Must run before anything else is added to out: it keeps the pieces in order, and the tests
    // on the end of out need the text just before the quote.
    auto flushPlain = [&]() {
        if (!plain.isEmpty()) {
            out += TranslatePlain(plain, out);
            plain.clear();
        }
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            flushPlain();
            int j = i + 1;
            while (j < n) {
                if (sql[j] == QLatin1Char('\'')) {
                    // A doubled quote is part of the text: 'it''s' is copied whole. A text that is
                    // never closed runs to the end.
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == QLatin1Char('[') && IsArrayBrackets(sql, i)) {
            // text[], a[1]: the server's array brackets, no name
            const int j = sql.indexOf(QLatin1Char(']'), i + 1);
            // Goes into plain unchanged; the branch below would turn the brackets into a quoted
            // name.
            plain += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            flushPlain();
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = sql.indexOf(close, i + 1);
            // A name without its closing mark takes the rest of the statement.
            if (j < 0)
                j = n;
            const QString inner = sql.mid(i + 1, j - i - 1);
            // Three readings of a quoted piece follow, chosen by what stands before it: a
            // collation after COLLATE, a text after a comparison (double quotes only), otherwise a
            // name. So in "a" = "b" the first is a name and the second becomes 'b'.
            const QString before = LastWord(out);
            if (c == QLatin1Char('"') && before.compare(QLatin1String("collate"), Qt::CaseInsensitive) == 0) {
                // a collation's name keeps its letters ("C")
                out += QLatin1Char('"') + QString(inner).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
            } else if (c == QLatin1Char('"') && ComparesWithText(out)) {
                // a text in double quotes compared (= "桌", LIKE "%桌%"): a text, as the classic
                // dialect and the file read it
                out += QLatin1Char('\'') + QString(inner).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
            } else {
                out += Quote(inner);
            }
            i = j + 1;
        } else if (c == QLatin1Char('#')) {
            flushPlain();
            const int j = sql.indexOf(QLatin1Char('#'), i + 1);
            if (j < 0)
                throw CDbException(QStringLiteral("日期语法错误: %1").arg(sql.mid(i)));
            const QString literal = sql.mid(i + 1, j - i - 1);
            // An empty result means that the text is no date; throwing here stops the statement
            // before it reaches the server.
            const QString stored = SqlDialect::NormalizeDateText(literal);
            if (stored.isEmpty())
                throw CDbException(QStringLiteral("日期语法错误: #%1#").arg(literal));
            out += QLatin1Char('\'') + stored + QLatin1Char('\'');
            i = j + 1;
        } else if (c == QLatin1Char('?')) {
            flushPlain();
            // The server numbers its parameters: "a = ? AND b = ?" becomes "a = $1 AND b = $2", in
            // the order the values are bound. The count starts again with each call.
            out += QLatin1Char('$') + QString::number(++param);
            ++i;
        } else {
            plain += c;
            ++i;
        }
    }
    flushPlain();

    // "SELECT TOP 5 * FROM t;" becomes "SELECT * FROM t LIMIT 5". The closing semicolon has to go
    // first, or LIMIT would stand after the end of the statement.
    static const QRegularExpression top(QStringLiteral("^\\s*SELECT\\s+TOP\\s+(\\d+)\\s+"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = top.match(out);
    if (m.hasMatch()) {
        const QString limit = m.captured(1);
        out = QStringLiteral("SELECT ") + out.mid(m.capturedEnd());
        while (out.endsWith(QLatin1Char(';')) || out.endsWith(QLatin1Char(' ')))
            out.chop(1);
        out += QStringLiteral(" LIMIT ") + limit;
    }
    return out;
}

QStringList TranslateStatement(const QString& sqlIn)
{
    const QString sql = sqlIn.trimmed();
    static const QRegularExpression pragma(QStringLiteral("^PRAGMA\\b"), QRegularExpression::CaseInsensitiveOption);
    if (sql.isEmpty() || pragma.match(sql).hasMatch())
        return {};
    static const QRegularExpression createTable(
        QStringLiteral("^CREATE\\s+TABLE\\s+(IF\\s+NOT\\s+EXISTS\\s+)?(\"[^\"]+\"|\\[[^\\]]+\\]|[^\\s(]+)\\s*(?:\\((.*)\\))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression addColumn(
        QStringLiteral("^ALTER\\s+TABLE\\s+(\"[^\"]+\"|\\[[^\\]]+\\]|\\S+)\\s+ADD\\s+(?:COLUMN\\s+)?(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // a column's type changed in place (the schema upgrade): the layer writes the column's new
    // definition, "ALTER TABLE t ALTER COLUMN c DOUBLE"; its values are converted
    static const QRegularExpression alterColumn(
        QStringLiteral("^ALTER\\s+TABLE\\s+(\"[^\"]+\"|\\[[^\\]]+\\]|\\S+)\\s+ALTER\\s+(?:COLUMN\\s+)?(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression createIndex(QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?INDEX\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression nocase(QStringLiteral("\\s+COLLATE\\s+NOCASE\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The column list is optional in the pattern: without one there are no parts, and the table
    // gets just the row id column added below.
    if (const auto m = createTable.match(sql); m.hasMatch()) {
        const QString table = Unquote(m.captured(2));
        QStringList defs, comments;
        QString identityColumn;
        for (const QString& part : SplitTopLevel(m.captured(3))) {
            static const QRegularExpression tableCons(
                QStringLiteral("^(PRIMARY\\s+KEY|UNIQUE|CHECK|FOREIGN\\s+KEY|CONSTRAINT)\\b"),
                QRegularExpression::CaseInsensitiveOption);
            // Constraints on the whole table have no column name or type, so they skip
            // ParseColumn. The word boundary in the pattern lets a column called CHECKED through
            // as a column.
            if (tableCons.match(part).hasMatch()) {
                QString p = part;
                p.replace(nocase, QString());
                defs << Translate(p);
                continue;
            }
            ColumnDef c;
            if (!ParseColumn(part, c))
                throw CDbException(QStringLiteral("无法识别的列定义: %1").arg(part));
            // The first identity column is the one the key sync trigger follows.
            if (c.identity && identityColumn.isEmpty())
                identityColumn = c.name;
            defs << c.sql;
            comments << CommentOn(table, c);
        }
        // A table without an autonumber of its own gets one under kRowIdColumn, so every table
        // created here has a column the server numbers.
        if (identityColumn.isEmpty())
            defs << QStringLiteral("\"%1\" bigint GENERATED BY DEFAULT AS IDENTITY").arg(QLatin1String(kRowIdColumn));
        QStringList out;
        out << QStringLiteral("CREATE TABLE %1%2 (%3)")
                   .arg(m.captured(1).isEmpty() ? QString() : QStringLiteral("IF NOT EXISTS "), Quote(table),
                        defs.join(QStringLiteral(", ")));
        // The table comes first, since the comments name its columns and the trigger statement
        // looks up the sequence that creating the table made.
        out << comments;
        if (!identityColumn.isEmpty())
            out << KeySyncStatements(table, identityColumn);
        return out;
    }
    if (const auto m = addColumn.match(sql); m.hasMatch()) {
        const QString table = Unquote(m.captured(1));
        ColumnDef c;
        if (!ParseColumn(m.captured(2), c))
            throw CDbException(QStringLiteral("无法识别的列定义: %1").arg(m.captured(2)));
        // Two statements, to be run in this order: the comment needs the new column to exist.
        return {QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(Quote(table), c.sql), CommentOn(table, c)};
    }
    if (const auto m = alterColumn.match(sql); m.hasMatch()) {
        const QString table = Unquote(m.captured(1));
        ColumnDef c;
        // An identity definition is refused: this path changes only the column's type and would
        // not create a sequence.
        if (!ParseColumn(m.captured(2), c) || c.identity)
            throw CDbException(QStringLiteral("无法识别的列定义: %1").arg(m.captured(2)));
        // The explicit cast lets the server convert where it has no automatic conversion, as from
        // text to a number. "ALTER TABLE t ALTER COLUMN c DATE" gives TYPE text USING "c"::text,
        // with DATETIME as the new comment.
        return {QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3 USING %2::%3")
                    .arg(Quote(table), Quote(c.name), c.pgType),
                CommentOn(table, c)};
    }
    if (createIndex.match(sql).hasMatch()) {
        QString s = sql;
        // The server has no NOCASE collation; a column declared with it was made citext, which
        // ignores case in the index by itself.
        s.replace(nocase, QString());
        return {Translate(s)};
    }
    return {Translate(sql)};
}

QStringList SplitScript(const QString& script)
{
    QStringList out;
    QString cur;
    const int n = script.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = script[i];
        // Quoted text is copied whole, so a semicolon or "--" inside it neither ends the statement
        // nor starts a comment. A doubled quote reads as two quoted pieces side by side, which
        // gives the same text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n && script[j] != c)
                ++j;
            cur += script.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            while (i < n && script[i] != QLatin1Char('\n'))
                ++i;
            // Stands for the newline the loop stops at, which the for step then passes over;
            // without it the words on either side could run together.
            cur += QLatin1Char('\n');
        } else if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            const int end = script.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            cur += QLatin1Char(' ');
        } else if (c == QLatin1Char(';')) {
            // Stray semicolons and pieces that held only comments leave blanks, which are not
            // passed on as statements.
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last statement may come without a semicolon.
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

QStringList TranslateScript(const QString& script)
{
    QStringList out;
    for (const QString& st : SplitScript(script))
        out << TranslateStatement(st);
    return out;
}

} // namespace PgDialect

// Only the journal writer writes the finance journal (收支明细表) and its totals row
// (收支明细表0): every other file of the program may read them, never write them.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

QString SourceDir()
{
    const QString fromEnv = qEnvironmentVariable("VENDARON_SOURCE_DIR");
    // The variable names the folder that holds src, not src itself. An empty value counts as
    // unset.
    if (!fromEnv.isEmpty())
        return fromEnv + QStringLiteral("/src");
    // this file's path as the compiler saw it, from the build folder above the program's
    const QString self = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(
        QStringLiteral(__FILE__));
    // An absolute __FILE__ passes through the step above unchanged; a relative one is resolved
    // there. Two folders up from tests/save lies the folder that holds src.
    return QFileInfo(self).absoluteDir().absoluteFilePath(QStringLiteral("../../src"));
}

// The places in a source text that write the journal: a write statement naming it, or a
// recordset opened on it that then adds, changes or deletes rows.
QStringList JournalWrites(const QString& text)
{
    QStringList found;
    // The table name has no closing boundary, so the one pattern also catches 收支明细表0. The optional
    // star covers the DELETE * FROM form, and the optional bracket a quoted name.
    static const QRegularExpression statement(
        QStringLiteral("(INSERT\\s+INTO|UPDATE|DELETE\\s+(\\*\\s+)?FROM)\\s+\\[?收支明细表"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = statement.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    // Stopping at a semicolon ties the table name to the statement of this Open call. Without
    // that, the Open of p on 产品 in the last case below would run on to the journal's name and
    // p.Update() would count as a write.
    static const QRegularExpression opened(
        QStringLiteral("(\\w+)\\s*(\\.|->)\\s*Open(ReadOnly)?\\s*\\([^;]*收支明细表"));
    for (auto it = opened.globalMatch(text); it.hasNext();) {
        const QString rs = QRegularExpression::escape(it.next().captured(1));
        // Either of two forms counts as a write: a changing method called on the recordset,
        // through a dot or an arrow, or the recordset handed to SetFieldValue, with or without a
        // star. GetValue matches neither, so reads pass.
        const QRegularExpression write(QStringLiteral("\\b") + rs +
                                       QStringLiteral("\\s*(\\.|->)\\s*(AddNew|Update|Delete|SetValue1?)\\s*\\(|"
                                                      "SetFieldValue\\s*\\(\\s*\\*?") +
                                       rs + QStringLiteral("\\b"));
        // The search covers the whole text, not just what follows the Open, and goes by the
        // variable's name alone. A name used for reading the journal therefore also matches where
        // the same file uses it to write another table.
        const auto m = write.match(text);
        if (m.hasMatch())
            found << rs + QStringLiteral(": ") + m.captured(0);
    }
    return found;
}

} // namespace

TEST(JournalOneWriter, TheScanFindsWritesAndLeavesReads)
{
    // The cases that write nothing matter as much as the others: they keep the scan from refusing
    // files that only read the journal, or that write another table beside it.
    const struct {
        const char* text;
        bool writes;
    } cases[] = {
        {"conn.Execute(T(\"DELETE FROM 收支明细表 WHERE 日期<?\"), {d});", true},
        {"conn.Execute(T(\"delete * from 收支明细表\"));", true},
        {"conn.Execute(T(\"UPDATE 收支明细表0 SET 现金=0\"));", true},
        {"conn.Execute(T(\"INSERT INTO 收支明细表 (收) VALUES (1)\"));", true},
        {"CRecordset t; t.Open(conn, T(\"SELECT * FROM 收支明细表0 where 收支类别='合计项'\")); t.SetValue(T(\"现金\"), 1); t.Update();",
         true},
        {"CRecordset r; r.Open(conn, T(\"SELECT * FROM 收支明细表 where false\")); r.AddNew();", true},
        {"CRecordset r; r.Open(conn, T(\"SELECT * FROM 收支明细表\")); theApp.SetFieldValue(r, f, v);", true},
        {"CRecordset r; r.OpenReadOnly(conn, T(\"SELECT 现金 FROM 收支明细表0\")); x = r.GetValue(0);", false},
        {"double c = conn.QueryValue(T(\"SELECT SUM(收) FROM 收支明细表\")).toDouble();", false},
        {"CRecordset p; p.Open(conn, T(\"SELECT * FROM 产品\")); p.Update(); "
         "CRecordset j; j.Open(conn, T(\"SELECT * FROM 收支明细表\"));",
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!JournalWrites(QString::fromUtf8(c.text)).isEmpty(), c.writes) << c.text;
}

TEST(JournalOneWriter, NoFileOutsideTheWriterWritesTheJournal)
{
    const QString src = SourceDir();
    ASSERT_TRUE(QDir(src).exists()) << src.toStdString();
    const QString writer = QDir(src).absoluteFilePath(QStringLiteral("save/JournalWriter.cpp"));
    // If the writer were moved or renamed, the skip in the loop would match no file and the
    // writer's own statements would be reported; this stops first with the real cause.
    ASSERT_TRUE(QFile::exists(writer));
    QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (it.hasNext()) {
        const QString path = QFileInfo(it.next()).absoluteFilePath();
        if (path == writer)
            continue;
        QFile f(path);
        // A file that cannot be opened must end the test, since its empty text would pass as
        // having no writes.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        ++checked;
        const QStringList writes = JournalWrites(QString::fromUtf8(f.readAll()));
        EXPECT_TRUE(writes.isEmpty()) << QDir(src).relativeFilePath(path).toStdString() << " writes the journal: "
                                      << writes.join(QStringLiteral(" | ")).toStdString();
    }
    // A folder with few or no sources would pass the loop without proving anything, so at least
    // 101 files besides the writer must have been scanned.
    EXPECT_GT(checked, 100);
}

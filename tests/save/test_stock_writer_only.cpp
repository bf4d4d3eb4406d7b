// One stock writer: no file of the program outside save/StockWriter.* writes the movement rows
// (出入库明细), the stock per warehouse (产品仓库分布) or the counts of a product (库存数, 仓库数,
// 门店数, 入库数, 出库数). Reading them anywhere is fine.
#include "support/SourceDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// StockWrites strips the comments from a source text, runs several regular expressions over the
// rest and returns an excerpt per hit. One test feeds it short samples to show that it reports
// writes and passes reads. The other walks the whole src tree and fails on a hit outside the stock
// writer's two files. The match is on text, so a new way of writing a count needs its own pattern
// and its own sample.
const QString kCounts = QStringLiteral("(?:库存数|仓库数|门店数|入库数|出库数)");
// The brackets keep the alternatives together: without them, the bar would split the whole longer
// pattern this is joined into.
const QString kTables = QStringLiteral("(?:产品仓库分布|出入库明细)");

// The code without its comments; string literals kept as they are.
QString WithoutComments(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // String and Char exist so that comment marks inside a literal, as in "a//b", do not start a
    // comment.
    enum { Code, Line, Block, String, Char } state = Code;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A null character stands in past the end, so looking ahead on the last character stays in
        // range.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                state = Line;
                ++i;
                continue;
            }
            if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = Block;
                ++i;
                continue;
            }
            if (c == QLatin1Char('"'))
                state = String;
            else if (c == QLatin1Char('\''))
                state = Char;
            out += c;
            break;
        case Line:
            if (c == QLatin1Char('\n')) {
                state = Code;
                // The line break survives the comment, because the patterns below use it to stop
                // at the end of a line.
                out += c;
            }
            break;
        case Block:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                state = Code;
                ++i;
            }
            break;
        case String:
        case Char:
            out += c;
            if (c == QLatin1Char('\\')) {
                // Copies the escaped character without looking at it, so \" does not end the
                // string.
                out += next;
                ++i;
            } else if ((state == String && c == QLatin1Char('"')) || (state == Char && c == QLatin1Char('\''))) {
                state = Code;
            }
            break;
        }
    }
    return out;
}

// What in the code writes stock: each finding is a short excerpt.
QStringList StockWrites(const QString& source)
{
    const QString code = WithoutComments(source);
    QStringList found;
    auto collect = [&](const QRegularExpression& re) {
        // simplified() folds line breaks and runs of blanks, which keeps a match that spans lines
        // readable in the failure text.
        for (auto m = re.globalMatch(code); m.hasNext();)
            found << m.next().captured(0).simplified();
    };
    using RE = QRegularExpression;
    // statements that change the tables
    collect(RE(QStringLiteral("\"[^\"\\n]*\\b(?:INSERT\\s+INTO|UPDATE|DELETE\\s+FROM)\\s+") + kTables,
               RE::CaseInsensitiveOption));
    // statements that set a count: "… SET … 仓库数=" or a SET fragment "仓库数=?, …"
    collect(RE(QStringLiteral("\"[^\"\\n]*\\bSET\\b[^\"\\n]*") + kCounts + QStringLiteral("\\s*="),
               RE::CaseInsensitiveOption));
    // Catches a statement joined from pieces, where SET stands in an earlier literal:
    // T("库存数=COALESCE(仓库数,0)") is found because the count's name follows the opening quote.
    collect(RE(QStringLiteral("\"\\s*,?\\s*") + kCounts + QStringLiteral("\\s*=")));
    // a count given to a recordset or a field writer by its name
    collect(RE(QStringLiteral("\\b(?:SetValue1?|SetFieldValue|WriteFieldValue|WriteProductField|Write)\\s*\\(\\s*(?:[\\w.>*-]+\\s*,\\s*)?"
                              "(?:T|QStringLiteral|QString::fromUtf8|QLatin1String)?\\s*\\(?\\s*\"")
               + kCounts + QStringLiteral("\"")));
    // a recordset opened on the tables and then written
    static const RE opened(QStringLiteral("\\b(\\w+)(?:\\.|->)Open\\w*\\s*\\([^;]*?\"[^\"]*\\bFROM\\s+") + kTables,
                           RE::CaseInsensitiveOption);
    for (auto m = opened.globalMatch(code); m.hasNext();) {
        const auto open = m.next();
        // The variable's name links the Open call to later calls on the same recordset.
        const QString var = open.captured(1);
        // what the same recordset does until it is opened again, within its function
        QString after = code.mid(open.capturedEnd(), 4000);
        // Once the variable is opened again, a later Update may belong to another table, so the
        // text is cut there.
        const RE reopened(QStringLiteral("\\b") + RE::escape(var) + QStringLiteral("(?:\\.|->)Open"));
        const auto again = reopened.match(after);
        if (again.hasMatch())
            after.truncate(again.capturedStart());
        const RE written(QStringLiteral("\\b") + RE::escape(var) + QStringLiteral("(?:\\.|->)(?:Update|Delete)\\s*\\("));
        // The name must follow the dot or arrow directly, so probe.CancelUpdate() is no write.
        // AddNew alone does not count either: it takes an Update to store the row.
        if (written.match(after).hasMatch())
            found << var + QStringLiteral(" opened on the movement or per-warehouse table and written");
    }
    return found;
}

} // namespace

TEST(StockWriterOnly, TheDetectorFindsEveryKindOfWriteAndLetsReadsPass)
{
    // Each sample is a raw string with its own delimiter, because the code in it contains quotes
    // and closing brackets. A new pattern should get a sample that must be found and, where a read
    // looks alike, one that must pass.
    const struct {
        const char* code;
        bool write;
    } cases[] = {
        {R"~(conn.Execute(T("DELETE FROM 出入库明细 WHERE 序号=?"), {id});)~", true},
        {R"~(conn.Execute(QStringLiteral("INSERT INTO 产品仓库分布 (产品编码) VALUES (?)"), v);)~", true},
        {R"~(conn.Execute(T("update 出入库明细 set 数量=? where 序号=?"), v);)~", true},
        {R"~(conn.Execute(T("UPDATE 产品 SET 仓库数=?, 门店数=? WHERE 产品编码=?"), v);)~", true},
        {R"~(conn.Execute(T("UPDATE 产品 SET 备注=?, ") + T("库存数=COALESCE(仓库数,0)") , v);)~", true},
        {R"~(rs.SetValue(T("库存数"), 3);)~", true},
        {R"~(rs.SetValue(QStringLiteral("入库数"), 0);)~", true},
        {R"~(theApp.SetFieldValue(rs, T("门店数"), text);)~", true},
        {R"~(theApp.WriteFieldValue(rs, QStringLiteral("仓库数"), text);)~", true},
        {R"~(Write(rs, "库存数", text);)~", true},
        {R"~(CRecordset rs; rs.Open(conn, T("SELECT * FROM 出入库明细 WHERE 1=0")); rs.AddNew(); rs.Update();)~", true},
        {R"~(line.Open(conn, QStringLiteral("SELECT * FROM 产品仓库分布 WHERE 编号=?"), {k}); line.Delete();)~", true},
        // reads, comments and look-alikes pass
        {R"~(rs.Open(conn, T("SELECT * FROM 出入库明细 WHERE 产品编码=?"), {code}); x = rs.GetValue(0);)~", false},
        {R"~(conn.QueryValue(T("SELECT 仓库数 FROM 产品 WHERE 产品编码=?"), {code});)~", false},
        {R"~(// conn.Execute(T("DELETE FROM 出入库明细"));)~", false},
        {R"~(/* rs.SetValue(T("库存数"), 3); */)~", false},
        {R"~(x = rs.GetValue(T("库存数")).toDouble() + theApp.GetFieldText(rs, T("门店数")).size();)~", false},
        {R"~(probe.Open(conn, T("SELECT * FROM 产品仓库分布 where false")); probe.AddNew(); probe.CancelUpdate();)~", false},
        {R"~(SetCellText(r, SF_STOCK, StockCountText(stored.value(T("库存数")).toDouble()));)~", false},
    };
    // Only whether something was found is compared, not how many patterns hit the sample.
    for (const auto& c : cases)
        EXPECT_EQ(!StockWrites(QString::fromUtf8(c.code)).isEmpty(), c.write) << c.code;
}

TEST(StockWriterOnly, NoFileOutsideTheStockWriterWritesStock)
{
    const QString src = TestFiles::SourcePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir(src).exists()) << src.toStdString();
    QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    bool writerSeen = false;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QStringList writes = StockWrites(QString::fromUtf8(f.readAll()));
        // The leading slash and folder are part of the comparison, so a file whose name merely
        // ends in StockWriter.cpp is still checked.
        if (path.endsWith(QStringLiteral("/save/StockWriter.cpp")) || path.endsWith(QStringLiteral("/save/StockWriter.h"))) {
            // One of the two files is enough, as the header need not contain a write itself.
            writerSeen = writerSeen || !writes.isEmpty();
            continue;
        }
        ++checked;
        for (const QString& w : writes)
            ADD_FAILURE() << path.mid(src.size() + 1).toStdString() << " writes stock outside the stock writer: "
                          << w.toStdString();
    }
    // Without this, a wrong folder or filter that yields hardly any files would let the test pass.
    EXPECT_GT(checked, 100);
    // The writer serves as a live sample: if the patterns no longer recognise its real code,
    // finding nothing elsewhere proves nothing.
    EXPECT_TRUE(writerSeen) << "the stock writer itself was not recognised as writing stock";
}

/*
 * Builds, edits and saves a product's composition, a text of CR LF lines whose leading blanks give
 * each item's depth, together with its cost figures. StartComposition makes the first text from
 * the category file, InsertMaterial adds a line and moves the category positions along with it,
 * and TreeFromText or TreeFromFile turns the lines into a tree. Save checks the values and the
 * path, asks about the cost price, writes the files and updates the database last. No state is
 * kept between calls: the caller carries text, categories and line count from one result into the
 * next call.
 */
#include "workshop/CostComposition.h"

#include "core/AtomicFile.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/Rights.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/Values.h"
#include "workshop/Composition.h"
#include "db/DbValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace CostComposition {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The full-width blank, which IndentOf counts as two columns.
constexpr QChar kWideBlank = QChar(0x3000);

// The lines of a text, each with its CR LF (the last one may lack it).
QStringList LinesWithEnds(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(kCrLf, start);
        if (end < 0) {
            lines << text.mid(start);
            break;
        }
        // The length includes the two characters of the CR LF, so joining the pieces gives back
        // the text exactly. A text ending in CR LF yields no empty last line.
        lines << text.mid(start, end + 2 - start);
        start = end + 2;
    }
    return lines;
}

// Strips ordinary and full-width blanks and tabs at both ends, but a CR only at the back.
QString TrimBlanks(QString s)
{
    while (!s.isEmpty() && (s.front() == u' ' || s.front() == kWideBlank || s.front() == u'\t'))
        s.remove(0, 1);
    while (!s.isEmpty() && (s.back() == u' ' || s.back() == kWideBlank || s.back() == u'\t' || s.back() == u'\r'))
        s.chop(1);
    return s;
}

} // namespace

bool HasCostRight(int rights)
{
    return HasRight(RIGHT_COSTING, rights);
}

// ---- entries -----------------------------------------------------------------------------

QString MakeEntry(const QString& name, const QString& code)
{
    return name + u'[' + code + u']';
}

// Returns "" both for missing brackets and for empty ones, so a caller cannot tell the two apart.
QString EntryCode(const QString& entry)
{
    const qsizetype open = entry.indexOf(u'[');
    if (open < 0)
        return {};
    const qsizetype close = entry.indexOf(u']', open + 1);
    if (close < 0)
        return {};
    return entry.mid(open + 1, close - open - 1);
}

std::optional<qlonglong> EntryCodeNumber(const QString& entry)
{
    const QString code = EntryCode(entry);
    if (code.isEmpty())
        return std::nullopt;
    return ReadCode(code);
}

// Stricter than EntryCode: the first "]" of the whole text must follow the "[", and something must
// stand before the "[". "[12]" and "a]b[12]" therefore give none, where EntryCode gives "12".
// Empty brackets after a name give an empty string, not none.
std::optional<QString> CodeAfterFirstChar(const QString& entry)
{
    const qsizetype open = entry.indexOf(u'[');
    const qsizetype close = entry.indexOf(u']');
    if (open < 1 || close < 1 || close < open)
        return std::nullopt;
    return entry.mid(open + 1, close - open - 1);
}

// An empty result means the name may be used. The bracket is tested first so that it gets its own
// message.
QString ProductNameRefusal(const QString& name)
{
    if (name.contains(u'('))
        return QStringLiteral("请将产品名称“") + name + QStringLiteral("”中的小括去掉！");
    if (!IsSafeFileNamePart(name))
        return QStringLiteral("产品名称“") + name + QStringLiteral("”不能用作文件名！");
    return {};
}

// ---- lines ---------------------------------------------------------------------------------

QStringList Pieces(const QString& text)
{
    // Commas separate pieces just as line ends do, and empty pieces are dropped: "a", a blank line
    // and "b,c" give the three pieces a, b and c. A piece's index is therefore not always its
    // line's index.
    QStringList out;
    for (const QString& line : text.split(kCrLf))
        for (const QString& piece : line.split(u','))
            if (!piece.isEmpty())
                out << piece;
    return out;
}

int LineCount(const QString& text)
{
    return int(Pieces(text).size());
}

// The result is a width in columns, while textStart is a count of characters: a full-width blank
// followed by an ordinary one gives width 3 and start 2. A tab ends the indent.
int IndentOf(const QString& piece, int* textStart)
{
    int width = 0;
    int i = 0;
    for (; i < piece.size(); ++i) {
        if (piece[i] == u' ')
            width += 1;
        else if (piece[i] == kWideBlank)
            width += 2;
        else
            break;
    }
    if (textStart)
        *textStart = i;
    return width;
}

CBomTree TreeFromText(const QString& text, const QString& lastText, const CBomNode** newest)
{
    const QStringList pieces = Pieces(text);
    // The first piece becomes the root whatever its indent, so the loop begins at 1.
    CBomTree tree(pieces.isEmpty() ? QString() : pieces.front());
    const CBomNode* added = nullptr;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        int start = 0;
        const int indent = IndentOf(pieces[i], &start);
        if (indent == 0)
            continue; // a category line
        const QString rest = pieces[i].mid(start);
        if (TrimBlanks(rest).isEmpty())
            continue; // a blank line
        const CBomNode& node = tree.AddIndented(rest, indent);
        // The whole piece, indent included, is searched for in the earlier text. An added line
        // that repeats an existing one is thus not noticed, and of several new ones the last wins.
        if (!lastText.contains(pieces[i]))
            added = &node;
    }
    if (newest)
        *newest = added;
    return tree;
}

CBomTree TreeFromFile(const QString& path, const QString& fallbackRoot, QList<BomCategory>& categories, bool* limit)
{
    const BomItems items = ReadBomItemsFile(path);
    // The limit is reported even for a missing file, whereas categories keeps the caller's content
    // in that case.
    if (limit)
        *limit = items.categoryLimit;
    if (!items.found)
        return CBomTree(fallbackRoot);
    categories = items.categories;
    return CompositionTreeFromItems(items, fallbackRoot);
}

// ---- insertion -------------------------------------------------------------------------

QString MaterialLine(const QString& name, const QString& code, double quantity, const QString& unit,
                     const QString& baseUnit)
{
    // The single leading blank gives the line indent 1, which makes TreeFromText read it as an
    // item and not skip it as a category line. The unit is written only where it differs from the
    // base unit.
    QString line = u' ' + MakeEntry(name, code) + u':' + FormatBomQuantity(quantity);
    if (unit != baseUnit)
        line += unit;
    return line + kCrLf;
}

Insertion InsertMaterial(const QString& text, int insertLine, int lineCount, const QList<BomCategory>& categories,
                         const QString& productCategory, const QString& line)
{
    Insertion out;
    // Works on a copy; the caller must take over the returned categories, or the next insertion
    // uses outdated positions.
    out.categories = categories;
    int n = insertLine;
    const int firstFive = int(std::min<qsizetype>(5, out.categories.size()));
    if (n == 0) {
        bool matched = false;
        for (int i = 0; i < firstFive; ++i) {
            BomCategory& c = out.categories[i];
            if (matched) {
                // Categories behind the matched one are taken to lie below it, so the list must be
                // in line order.
                ++c.line;
            } else if (!c.text.isEmpty() && productCategory.indexOf(c.text) > 0) {
                matched = true;
                n = c.line;
            }
        }
        // Without a matching category the line goes to the end of the text.
        if (!matched)
            n = lineCount;
    } else {
        // A place was chosen: categories below it move down by one, while one on line n itself
        // stays, since the new line goes beneath it.
        for (int i = 0; i < firstFive; ++i)
            if (out.categories[i].line > n)
                ++out.categories[i].line;
    }
    QStringList lines = LinesWithEnds(text);
    if (n + 1 > lines.size()) {
        // Without this CR LF the new line would run on in the last one.
        if (!lines.isEmpty() && !lines.back().endsWith(kCrLf))
            lines.back() += kCrLf;
        lines << line;
    } else {
        if (!lines[n].endsWith(kCrLf))
            lines[n] += kCrLf;
        lines.insert(n + 1, line);
    }
    out.text = lines.join(QString());
    out.lineCount = lineCount + 1;
    out.line = n;
    return out;
}

// ---- new composition ---------------------------------------------------------------------

NewComposition StartComposition(const QString& entry, const QByteArray& categoryFile, const QString& company)
{
    NewComposition out;
    out.text = entry + kCrLf;
    CBomTree levels;
    bool from = false;
    const QList<QByteArray> lines = TextFile::AsGbk(categoryFile).split('\n'); // an operator's UTF-8 too
    for (QByteArray bytes : lines) {
        // Splitting at the line feed leaves the CR of a CR LF at the end of each line.
        while (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = Gbk::Decode(bytes);
        int start = 0;
        const int indent = IndentOf(line, &start);
        if (indent == 0)
            continue;
        const QString trimmed = TrimBlanks(line.mid(start));
        if (trimmed.isEmpty())
            continue;
        const CBomNode& node = levels.AddIndented(trimmed, indent);
        // Items before the first one starting with this text only build up the levels; from it on,
        // those at depth 2 become categories.
        if (!from && trimmed.startsWith(QStringLiteral("原材料")))
            from = true;
        if (from && node.depth == 2) {
            out.categories.append({trimmed, int(out.categories.size()) + 1});
            out.text += trimmed + kCrLf;
            if (out.categories.size() == 6)
                break;
        }
    }
    if (company.contains(QStringLiteral("Ostrel")))
        out.text = entry + kCrLf + QStringLiteral("面料\r\n缝纫\r\n海绵\r\n木架\r\n扪工");
    return out;
}

// ---- files -------------------------------------------------------------------------------

QString EntryPath(const QString& dataDir, const QString& mode, const QString& entry, const QString& extension)
{
    const qsizetype open = entry.indexOf(u'[');
    if (open < 0 || !entry.endsWith(u']')) {
        // an entry without brackets (a file opened by hand) names its file as it is
        if (!IsSafeFileNamePart(entry) || !IsSafeFileNamePart(mode))
            return {};
        QString dir = dataDir;
        if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\'))
            dir += u'/';
        return dir + mode + u'/' + entry + extension;
    }
    // The name ends at the first "[" and the code runs up to the final "]": "椅子[12]" has 6
    // characters with the bracket at 2, so 6 - 2 - 2 = 2 characters of code remain.
    return BomModeFilePath(dataDir, mode, entry.left(open), entry.mid(open + 1, entry.size() - open - 2), extension);
}

QString CostPath(const QString& dataDir, const QString& entry)
{
    return EntryPath(dataDir, CostingMode(), entry, QStringLiteral(".dat"));
}

Loaded ReadComposition(const QString& path)
{
    Loaded out;
    if (path.isEmpty())
        return out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QByteArray bytes = f.readAll();
    // The text ends at the first NUL byte; whatever follows is not decoded.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // Set once the file could be read, so an empty file counts as found with an empty text.
    out.found = true;
    out.text = TextFile::DecodeText(bytes); // GBK, or an operator's UTF-8
    return out;
}

bool WriteComposition(const QString& path, const QString& text, QString* error)
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("产品名称不能用作文件名！");
        return false;
    }
    // The folder must exist before a file can be created in it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return AtomicFile::Write(path, Gbk::Encode(text), error);
}

// ---- the save ------------------------------------------------------------------------------

QString CostPriceText(double costPrice)
{
    return DbValues::PlainCentsText(costPrice);
}

// An empty entry stops the save without a message. The values and the path are checked before the
// question, and the question comes before the first write, so a refusal leaves files and database
// untouched.
CSaveOutcome Save(CDbConnection& conn, CSaveQuestions& ask, const SaveRequest& r)
{
    if (r.entry.isEmpty())
        return CSaveOutcome::Stop();
    const bool costing = r.mode == CostingMode();
    // 1. the values
    CostRecord record;
    if (costing) {
        const struct {
            const char* field;
            const QString* text;
            double* value;
        } typed[] = {{"人工费用", &r.labour, &record.labour},
                     {"制造费用", &r.overhead, &record.overhead},
                     {"其它费用", &r.other, &record.other}};
        // The first amount that does not read as a number ends the save, and the refusal names its
        // field.
        for (const auto& t : typed) {
            const std::optional<double> v = Values::Number(*t.text, Values::Limit::Money);
            if (!v)
                return CSaveOutcome::Refusal(Values::FieldNumberMessage(QString::fromUtf8(t.field), *t.text), -1,
                                             QString::fromUtf8(t.field));
            *t.value = *v;
        }
        record.material = r.material;
    }
    const QString path = EntryPath(r.dataDir, r.mode, r.entry);
    if (path.isEmpty())
        return CSaveOutcome::Refusal(QStringLiteral("产品名称“") + r.entry + QStringLiteral("”不能用作文件名！"));

    // 2. the question
    const std::optional<qlonglong> code = EntryCodeNumber(r.entry);
    std::optional<QString> newPrice;
    // The question needs a numeric code to find the product and a cost price other than zero;
    // otherwise only the files are saved.
    if (costing && code && r.costPrice != 0) {
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT 产品名称, 成本价 FROM 产品 WHERE 产品编码=?"), {*code}, adOpenStatic,
                adLockReadOnly);
        if (!rs.IsEOF()) {
            const QString offered = CostPriceText(r.costPrice);
            const double stored = rs.GetValue(1).toDouble();
            // The offered text is read back so that the comparison uses the number that would be
            // stored. If it reads 12.34 and the product holds 12.34, no question comes, whatever
            // further digits r.costPrice has.
            const double wanted = Values::Number(offered, Values::Limit::Money).value_or(r.costPrice);
            // A null price reads as 0 in stored, hence its own test; the tolerance absorbs binary
            // rounding.
            if (rs.GetValue(1).isNull() || std::abs(stored - wanted) > 1e-9) {
                const QString old = RecordFields::Text(rs, 1);
                const QString name = RecordFields::Text(rs, 0);
                if (ask.Confirm(QStringLiteral("是否将“") + name + QStringLiteral("”的成本价从") + old
                                + QStringLiteral("改为") + offered + QStringLiteral("?")))
                    newPrice = offered;
            }
        }
    }

    // 3. the files (those that already hold what is saved stay as they are: a file written
    // afresh is flushed to the disk, a wait for nothing), then the answer
    QString error;
    if (!AtomicFile::Holds(path, Gbk::Encode(r.composition)) && !WriteComposition(path, r.composition, &error))
        return CSaveOutcome::Failure(error);
    const QString costPath = costing ? CostPath(r.dataDir, r.entry) : QString();
    if (costing && !AtomicFile::Holds(costPath, CostRecordBytes(record)) && !WriteCostRecord(costPath, record, &error))
        return CSaveOutcome::Failure(error);
    // newPrice is set only where code holds a value, so *code is valid below. The files are
    // already written here: a database failure leaves them saved with the old price, and a
    // repeated save asks about the price again.
    if (newPrice) {
        try {
            CUnitOfWork work(conn);
            conn.Execute(QStringLiteral("UPDATE 产品 SET 成本价=? WHERE 产品编码=?"),
                         {Values::Number(*newPrice, Values::Limit::Money).value_or(0.0), *code});
            work.Commit();
        } catch (const CDbException& e) {
            return CSaveOutcome::Failure(e.Description());
        }
    }
    return CSaveOutcome::Done();
}

} // namespace CostComposition

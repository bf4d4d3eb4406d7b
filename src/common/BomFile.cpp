// Bill-of-materials files: GBK item lines with indentation.
#include "common/BomFile.h"

#include "db/ValueText.h"

#include "core/AtomicFile.h"
#include "core/Gbk.h"
#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <bit>

namespace {

// Accepts ASCII digits only, not the other Unicode digits that QChar::isDigit would let through,
// and refuses an empty string. ParseBomLine relies on both before it converts the code.
bool IsDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Empty once ASCII blanks and full-width blanks are removed.
bool IsBlankLine(const QByteArray& line)
{
    for (int i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b == ' ' || b == '\t' || b == '\r')
            continue;
        // The full-width blank is a byte pair in GBK, so both bytes must match. A single 0xA1
        // belongs to another character and makes the line non-blank.
        if (b == 0xA1 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0xA1) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

QString TrimRight(QString s)
{
    while (!s.isEmpty() && (s.endsWith(u' ') || s.endsWith(u'\t')))
        s.chop(1);
    return s;
}

// An indented line that is no item in the reader's sense: its text and indentation only.
BomItem TreeLine(const QByteArray& line)
{
    BomItem item;
    int pos = 0;
    // Counts indentation on the raw bytes, before decoding. One ASCII blank followed by one
    // full-width blank gives pos 3 and depth 3; a tab ends the indentation.
    for (;;) {
        if (pos < line.size() && line[pos] == ' ') {
            ++pos;
            ++item.depth;
        } else if (pos + 1 < line.size() && static_cast<unsigned char>(line[pos]) == 0xA1
                   && static_cast<unsigned char>(line[pos + 1]) == 0xA1) {
            pos += 2;
            item.depth += 2;
        } else {
            break;
        }
    }
    item.text = TrimRight(Gbk::Decode(line.mid(pos)));
    return item;
}

} // namespace

bool IsSafeFileNamePart(const QString& name)
{
    return TextFile::IsSafeFileNamePart(name);
}

QString BomModeFilePath(const QString& dataDir, const QString& mode, const QString& productName,
                        const QString& productCode, const QString& extension)
{
    // Blanks are trimmed before the check, so a name of blanks alone is refused as empty. An empty
    // code is refused here too, whereas BomFilePath accepts it.
    const QString name = productName.trimmed();
    const QString code = productCode.trimmed();
    if (!IsSafeFileNamePart(name) || !IsSafeFileNamePart(code) || !IsSafeFileNamePart(mode))
        return {};
    QString dir = dataDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir + mode + u'/' + name + u'[' + code + u']' + extension;
}

bool MakeBomModeFolder(const QString& dataDir, const QString& mode)
{
    if (!IsSafeFileNamePart(mode))
        return false;
    return QDir().mkpath(QDir(dataDir).filePath(mode));
}

QString FormatBomQuantity(double quantity)
{
    // The four decimals round first: 0.00004 becomes "0.0000" and ends as "0". Stripping stops at
    // the point, so 100 goes from "100.0000" through "100." to "100" and keeps its own zeros.
    QString s = QString::asprintf("%8.4f", quantity);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s.trimmed();
}

double BomBaseQuantity(double quantity, const QString& unit, const QString& midUnit, double coef1, double coef2)
{
    // The zero test on coef1 also guards the division. With coef1 12 and coef2 1, 24 middle units
    // give 24 * 1 / 12 = 2 base units.
    if (unit.isEmpty() || midUnit.isEmpty() || unit != midUnit || coef1 == 0 || coef2 == 0)
        return quantity;
    return quantity * coef2 / coef1;
}

QByteArray CostRecordBytes(const CostRecord& record)
{
    QByteArray out(32, '\0');
    const double values[4] = {record.labour, record.overhead, record.other, record.material};
    for (int i = 0; i < 4; ++i) {
        // Shifting the bits out lowest byte first fixes the file's byte order whatever the
        // machine's own. The value order in the array must stay the same as in ReadCostRecord,
        // since the record has no field marks.
        const quint64 bits = std::bit_cast<quint64>(values[i]);
        for (int b = 0; b < 8; ++b)
            out[i * 8 + b] = char((bits >> (8 * b)) & 0xFF);
    }
    return out;
}

CostRecord ReadCostRecord(const QString& path)
{
    CostRecord r;
    if (path.isEmpty())
        return r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QByteArray bytes = f.read(32);
    double* values[4] = {&r.labour, &r.overhead, &r.other, &r.material};
    // Only complete 8-byte values are taken: a 20-byte file fills labour and overhead, and the
    // last 4 bytes are ignored.
    for (int i = 0; i < 4 && (i + 1) * 8 <= bytes.size(); ++i) {
        quint64 bits = 0;
        // The cast to unsigned char prevents a byte of 0x80 or more from being sign-extended,
        // which would set all the higher bits.
        for (int b = 0; b < 8; ++b)
            bits |= quint64(static_cast<unsigned char>(bytes[i * 8 + b])) << (8 * b);
        *values[i] = std::bit_cast<double>(bits);
    }
    return r;
}

bool WriteCostRecord(const QString& path, const CostRecord& record, QString* error)
{
    // An empty path is how BomModeFilePath and BomFilePath report a name they refuse, hence a
    // message about the name.
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("产品名称不能用作文件名！");
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    return AtomicFile::Write(path, CostRecordBytes(record), error);
}

QString BomFilePath(const QString& dataDir, const QString& productName, const QString& productCode)
{
    const QString name = productName.trimmed();
    const QString code = productCode.trimmed();
    // An empty code is allowed and gives a file name ending in "[].txt"; a code that is present
    // must pass the same check as the name.
    if (!IsSafeFileNamePart(name) || (!code.isEmpty() && !IsSafeFileNamePart(code)))
        return {};
    QString dir = dataDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir + QStringLiteral("成本核算/") + name + u'[' + code + QStringLiteral("].txt");
}

namespace {

// Indentation: ASCII blanks one level each, full-width blanks (0xA1 0xA1) two. pos: the
// first byte after it.
int IndentOf(const QByteArray& line, int* posOut)
{
    int pos = 0;
    int depth = 0;
    for (;;) {
        if (pos < line.size() && line[pos] == ' ') {
            ++pos;
            ++depth;
        } else if (pos + 1 < line.size() && static_cast<unsigned char>(line[pos]) == 0xA1
                   && static_cast<unsigned char>(line[pos + 1]) == 0xA1) {
            pos += 2;
            depth += 2;
        } else {
            break;
        }
    }
    *posOut = pos;
    return depth;
}

} // namespace

bool ParseBomLine(const QByteArray& line, BomItem& item)
{
    // Works in two stages: the head before the first ":" gives name and code, the rest gives
    // quantity and unit. The item is assigned only after every check has passed, so a false return
    // leaves the caller's item untouched.
    int pos = 0;
    const int depth = IndentOf(line, &pos);
    QByteArray rest = line.mid(pos);
    // Trimming bytes before decoding can't split a character, because the second byte of a GBK
    // pair is never a blank, tab or carriage return.
    while (!rest.isEmpty() && (rest.endsWith(' ') || rest.endsWith('\r') || rest.endsWith('\t')))
        rest.chop(1);
    const QString text = Gbk::Decode(rest);

    const int colon = text.indexOf(u':');
    if (colon < 0)
        return false;
    const QString head = text.left(colon);
    const int open = head.indexOf(u'[');
    const int close = head.indexOf(u']');
    if (open < 0 || close < 0 || close < open)
        return false;
    const QString codeText = head.mid(open + 1, close - open - 1).trimmed();
    // Eighteen digits always fit in a qint64, whose largest value has nineteen, so toLongLong
    // can't overflow below.
    if (!IsDigits(codeText) || codeText.size() > 18)
        return false;

    const QString amount = text.mid(colon + 1).trimmed();
    int n = 0;
    // For "2.5kg spare" the run is "2.5" and the unit "kg". For "12 kg" the unit is empty, because
    // the blank comes directly after the number.
    while (n < amount.size() && ((amount[n] >= u'0' && amount[n] <= u'9') || amount[n] == u'.'))
        ++n;
    QString unit = amount.mid(n);
    for (int k = 0; k < unit.size(); ++k)
        if (unit[k] == u' ' || unit[k] == u'\t' || unit[k] == QChar(0x3000)) {
            unit.truncate(k);
            break;
        }

    item = BomItem{};
    item.name = head.left(open).trimmed();
    item.code = codeText.toLongLong();
    item.quantityText = amount.left(n);
    // the longest number at the start of the run (as "1.2.3" counts 1.2)
    const int secondDot = item.quantityText.indexOf(u'.', item.quantityText.indexOf(u'.') + 1);
    // Without a point the inner search yields -1, so the outer one starts at 0 and finds nothing
    // either. quantityText keeps the whole run even when only its first part is converted, and a
    // run that can't be read counts as 0.
    item.quantity = ValueText::ReadStored(secondDot >= 0 ? item.quantityText.left(secondDot) : item.quantityText).value_or(0.0);
    item.unit = unit;
    item.depth = depth;
    item.text = text;
    return true;
}

BomItems ReadBomItemsFile(const QString& path)
{
    BomItems result;
    if (path.isEmpty())
        return result;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return result;
    // Set once the file opens, so an empty file counts as found, with an empty root and no items.
    result.found = true;
    const QList<QByteArray> lines = TextFile::AsGbk(f.readAll()).split('\n'); // an operator's UTF-8 too
    int lineNo = 0; // the root 0, then every non-blank line
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        while (line.endsWith('\r'))
            line.chop(1);
        if (i == 0) {
            result.root = Gbk::Decode(line).trimmed();
            continue;
        }
        if (IsBlankLine(line))
            continue;
        // Item lines advance the number as well as categories. After the root, the lines category,
        // blank, item, category give the two categories numbers 1 and 3.
        ++lineNo;
        // The first byte exists because IsBlankLine has already dropped empty lines. A line
        // starting with a tab counts as unindented.
        const auto first = static_cast<unsigned char>(line[0]);
        BomItem item;
        const bool parsed = ParseBomLine(line, item);
        if (first != ' ' && first != 0xA1) {
            if (parsed) { // an unindented item: read as ever by the explosions, no tree node
                result.items.append(item);
                continue;
            }
            if (result.categories.size() + 1 >= kBomCategoryLimit) {
                result.categoryLimit = true;
                break;
            }
            result.categories.append({TrimRight(Gbk::Decode(line)), lineNo});
            continue;
        }
        // An indented item goes into both lists, while other indented text goes into lines only,
        // so positions in the two lists don't correspond.
        if (parsed) {
            result.items.append(item);
            result.lines.append(item);
        } else {
            result.lines.append(TreeLine(line));
        }
    }
    return result;
}

BomItems ReadBomItems(const QString& dataDir, const QString& productName, const QString& productCode)
{
    // A refused name gives an empty path, which the file reader answers with found still false.
    return ReadBomItemsFile(BomFilePath(dataDir, productName, productCode));
}

BomItems ReadBomBracketLinesFile(const QString& path)
{
    BomItems result;
    if (path.isEmpty())
        return result;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return result;
    result.found = true;
    const QList<QByteArray> lines = TextFile::AsGbk(f.readAll()).split('\n'); // an operator's UTF-8 too
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        while (line.endsWith('\r'))
            line.chop(1);
        if (i == 0) {
            result.root = Gbk::Decode(line).trimmed();
            continue;
        }
        if (!line.contains('['))
            continue;
        BomItem item;
        // A line that fails to parse still becomes an item, with only its depth and text filled
        // in; ParseBomLine sets no depth when it fails, so the indentation is counted again here.
        if (!ParseBomLine(line, item)) {
            int pos = 0;
            item = BomItem{};
            item.depth = IndentOf(line, &pos);
            QByteArray rest = line.mid(pos);
            while (!rest.isEmpty() && (rest.endsWith(' ') || rest.endsWith('\t')))
                rest.chop(1);
            item.text = Gbk::Decode(rest);
        }
        result.items.append(item);
    }
    return result;
}

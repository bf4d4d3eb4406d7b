// Bill-of-materials files: GBK item lines with indentation.
#include "common/BomFile.h"

#include "db/ValueText.h"

#include "core/Gbk.h"

#include <QDir>
#include <QFile>

namespace {

bool IsDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

QString BomFilePath(const QString& dataDir, const QString& productName, const QString& productCode)
{
    const QString name = productName.trimmed();
    const QString code = productCode.trimmed();
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral(".."))
        || code.contains(u'/') || code.contains(u'\\') || code.contains(QStringLiteral("..")))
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
    // Indentation: ASCII blanks one level each, full-width blanks (0xA1 0xA1) two.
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
    QByteArray rest = line.mid(pos);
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
    if (!IsDigits(codeText) || codeText.size() > 18)
        return false;

    const QString amount = text.mid(colon + 1).trimmed();
    int n = 0;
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
    result.found = true;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        while (line.endsWith('\r'))
            line.chop(1);
        if (i == 0) {
            result.root = Gbk::Decode(line).trimmed();
            continue;
        }
        BomItem item;
        if (ParseBomLine(line, item))
            result.items.append(item);
    }
    return result;
}

BomItems ReadBomItems(const QString& dataDir, const QString& productName, const QString& productCode)
{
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
    const QList<QByteArray> lines = f.readAll().split('\n');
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

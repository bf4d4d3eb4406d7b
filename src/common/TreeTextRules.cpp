#include "common/TreeTextRules.h"

#include "core/Gbk.h"
#include "core/TextFile.h"

#include <QFile>
#include <QSet>
#include <QStringList>

namespace TreeText {

namespace {

// True for a character that GBK writes as two bytes led by 0xA1 (the full-width blank
// and the full-width punctuation of that row).
bool IsA1Character(QChar c)
{
    if (c.unicode() < 0x80)
        return false;
    if (c.unicode() == 0x3000)
        return true;
    const QByteArray b = Gbk::Encode(QString(c));
    return b.size() == 2 && static_cast<unsigned char>(b[0]) == 0xA1 && Gbk::Decode(b) == QString(c);
}

} // namespace

LoadResult LoadFile(const QString& path, qsizetype maxBytes)
{
    LoadResult r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return r; // Missing: the editor starts empty
    if (f.size() > maxBytes) {
        r.status = LoadStatus::TooLarge;
        return r;
    }
    const QByteArray bytes = f.readAll();
    // an operator's UTF-8 text is read as such; what it holds must have a GBK form
    const bool utf8 = TextFile::IsUtf8Text(bytes);
    const QString text = utf8 ? TextFile::DecodeText(bytes) : Gbk::Decode(bytes);
    if (utf8 ? !Gbk::CanEncode(text) : Gbk::Encode(text) != bytes) {
        r.status = LoadStatus::NotGbk;
        return r;
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        while (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    r.text = lines.join(QLatin1Char('\n'));
    r.status = LoadStatus::Ok;
    return r;
}

QString RefusalMessage(LoadStatus status, const QString& path)
{
    switch (status) {
    case LoadStatus::TooLarge:
        return QStringLiteral("文件太大，不能编辑：") + path;
    case LoadStatus::NotGbk:
        return QStringLiteral("文件中有无法识别的字符，不能编辑：") + path;
    default:
        return {};
    }
}

Indent MeasureIndent(const QString& line)
{
    Indent in;
    int pos = 0;
    while (pos < line.size() && line[pos] == QLatin1Char(' ')) {
        ++pos;
        ++in.depth;
    }
    while (pos < line.size() && IsA1Character(line[pos])) {
        ++pos;
        in.depth += 2;
    }
    in.stripped = pos;
    in.rest = line.mid(pos);
    return in;
}

QStringList PreviewLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(","));
    t.replace(QLatin1Char('\n'), QLatin1Char(','));
    return t.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

Preview BuildPreview(const QString& text, const QString& prevText, Roots roots)
{
    Preview p;
    const QStringList lines = PreviewLines(text);
    if (lines.isEmpty())
        return p;

    // Lines of the previous text: an unchanged line is found here at once; only a
    // changed one needs the search through the whole previous text.
    const QStringList prevLines = PreviewLines(prevText);
    const QSet<QString> prevSet(prevLines.begin(), prevLines.end());
    auto occursBefore = [&](const QString& line) { return prevSet.contains(line) || prevText.contains(line); };

    p.nodes.push_back({lines.first(), -1});
    int root = 0;
    int parent = 0;
    int last = 0;
    int prevDepth = 0;
    int select = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const Indent in = MeasureIndent(line);
        if (in.stripped == 0) {
            if (roots == Roots::One) {
                // an unindented line after the root: the rest of the text is not shown
                p.complete = false;
                p.selected = -1;
                return p;
            }
            // several roots (the navigation layout's folders): an unindented line is the next
            p.nodes.push_back({line, -1});
            root = parent = last = int(p.nodes.size()) - 1;
            prevDepth = 0;
            if (!occursBefore(line))
                select = last;
            continue;
        }
        if (in.rest.isEmpty())
            continue;
        int depth = in.depth;
        if (depth > prevDepth) {
            depth = prevDepth + 1; // a jump of several levels counts as one
            parent = last;
        } else if (depth < prevDepth) {
            parent = p.nodes[last].parent;
            for (int n = 0; n < prevDepth - depth && parent >= 0 && p.nodes[parent].parent >= 0; ++n)
                parent = p.nodes[parent].parent;
            if (parent < 0)
                parent = root;
        }
        p.nodes.push_back({in.rest, parent});
        last = int(p.nodes.size()) - 1;
        prevDepth = depth;
        if (!occursBefore(line))
            select = last;
    }
    p.selected = select;
    return p;
}

QStringList SaveLines(const QString& text)
{
    QStringList out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = TextFile::TrimRight(raw);
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

bool SaveFile(const QString& path, const QString& text, QString* error)
{
    return TextFile::WriteLines(path, SaveLines(text), LineEnd::CrLf, error);
}

QString UnencodableCharacters(const QString& text)
{
    if (Gbk::Decode(Gbk::Encode(text)) == text)
        return {};
    QString bad;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            len = 2;
        const QString ch = text.mid(i, len);
        if (Gbk::Decode(Gbk::Encode(ch)) != ch && !bad.contains(ch))
            bad += ch;
        i += len - 1;
    }
    return bad;
}

bool WriteScratchFile(const QString& path, const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return TextFile::WriteText(path, t);
}

} // namespace TreeText

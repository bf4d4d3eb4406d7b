#include "common/PdfTextMap.h"

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QVector>

#include <cstring>
#include <functional>
#include <optional>

namespace {

constexpr char16_t kRadicalsFirst = 0x2E80; // CJK Radicals Supplement
constexpr char16_t kRadicalsLast = 0x2FDF;  // end of the Kangxi Radicals
constexpr qint64 kChunk = 4 << 20;
constexpr qint64 kMaxMap = 4 << 20; // a font's map is a few dozen KB; more is not one of ours

bool IsRadical(char16_t c)
{
    return c >= kRadicalsFirst && c <= kRadicalsLast;
}

// The PostScript name (name ID 6) of a font, from its own name table.
QString PostscriptName(const QRawFont& font)
{
    const QByteArray t = font.fontTable("name");
    const auto u16 = [&t](int at) {
        return at + 2 <= t.size() ? (quint16(quint8(t[at])) << 8) | quint8(t[at + 1]) : 0;
    };
    const int count = u16(2);
    const int strings = u16(4);
    for (int i = 0; i < count; ++i) {
        const int r = 6 + 12 * i;
        if (r + 12 > t.size())
            break;
        const int platform = u16(r), nameId = u16(r + 6), length = u16(r + 8), offset = u16(r + 10);
        if (nameId != 6 || strings + offset + length > t.size())
            continue;
        const QByteArray raw = t.mid(strings + offset, length);
        if (platform == 3 || platform == 0) {
            QString s;
            for (int k = 0; k + 1 < raw.size(); k += 2)
                s += QChar(char16_t((quint8(raw[k]) << 8) | quint8(raw[k + 1])));
            return s;
        }
        if (platform == 1)
            return QString::fromLatin1(raw);
    }
    return {};
}

QString Squeezed(QString s)
{
    s = s.toLower();
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('-'));
    s.remove(QLatin1Char('_'));
    return s;
}

// The font of this machine that has the PostScript name: the families whose name looks like
// it first, then every family.
std::optional<QRawFont> FontByPostscriptName(const QString& name)
{
    const QString stem = Squeezed(name.section(QLatin1Char('-'), 0, 0));
    const QStringList families = QFontDatabase::families();
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& family : families) {
            const bool alike = Squeezed(family).startsWith(stem) || stem.startsWith(Squeezed(family));
            if ((pass == 0) != alike)
                continue;
            for (const QString& style : QFontDatabase::styles(family)) {
                const QRawFont raw = QRawFont::fromFont(QFontDatabase::font(family, style, 12));
                if (raw.isValid() && PostscriptName(raw) == name)
                    return raw;
            }
        }
    }
    return std::nullopt;
}

// radical → the ordinary character the font draws with the radical's glyph, for one font.
QHash<char16_t, char16_t> RadicalsOf(const QString& postscriptName)
{
    QHash<char16_t, char16_t> out;
    const std::optional<QRawFont> font =
        postscriptName.isEmpty() ? std::nullopt : FontByPostscriptName(postscriptName);
    if (!font) {
        // a font not on this machine: a Kangxi radical's compatibility character
        for (char16_t r = 0x2F00; r <= 0x2FD5; ++r) {
            const QString c = QString(QChar(r)).normalized(QString::NormalizationForm_KC);
            if (c.size() == 1 && !IsRadical(c[0].unicode()))
                out.insert(r, c[0].unicode());
        }
        return out;
    }
    const auto glyphsOf = [&font](char16_t first, char16_t last) {
        QVector<QChar> chars;
        for (char32_t c = first; c <= last; ++c)
            chars << QChar(char16_t(c));
        return font->glyphIndexesForString(QString(chars.constData(), chars.size()));
    };
    // the ordinary blocks in the order a glyph is named by: unified ideographs, extension A,
    // compatibility ideographs
    QHash<quint32, char16_t> ordinary;
    const std::pair<char16_t, char16_t> blocks[] = {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0xF900, 0xFAFF}};
    for (const auto& [first, last] : blocks) {
        const QVector<quint32> glyphs = glyphsOf(first, last);
        for (int i = 0; i < glyphs.size(); ++i)
            if (glyphs[i] != 0 && !ordinary.contains(glyphs[i]))
                ordinary.insert(glyphs[i], char16_t(first + i));
    }
    const QVector<quint32> radicals = glyphsOf(kRadicalsFirst, kRadicalsLast);
    for (int i = 0; i < radicals.size(); ++i)
        if (radicals[i] != 0 && ordinary.contains(radicals[i]))
            out.insert(char16_t(kRadicalsFirst + i), ordinary.value(radicals[i]));
    return out;
}

struct Fonts {
    QMutex mutex;
    QHash<QString, QHash<char16_t, char16_t>> radicals; // by PostScript name ("" a font not known)
};

Fonts& TheFonts()
{
    static Fonts fonts;
    return fonts;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One token of a map's section: "<hex>", "[" or "]".
struct Token {
    char kind = 0; // '<', '[', ']', or 0 at the end or on anything else
    int at = 0;    // the first hex digit (for '<')
    int digits = 0;
    quint32 value = 0;
};

Token NextToken(const QByteArray& s, int& i, int end)
{
    while (i < end && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
        ++i;
    Token t;
    if (i >= end)
        return t;
    if (s[i] == '[' || s[i] == ']') {
        t.kind = s[i++];
        return t;
    }
    if (s[i] != '<')
        return t;
    t.at = ++i;
    while (i < end && HexValue(s[i]) >= 0) {
        if (t.digits < 8)
            t.value = (t.value << 4) | quint32(HexValue(s[i]));
        ++t.digits;
        ++i;
    }
    if (i >= end || s[i] != '>')
        return Token{};
    ++i;
    t.kind = '<';
    return t;
}

// Names a destination of one character by its ordinary character, in place.
bool MendDestination(QByteArray& s, const Token& t, const std::function<char16_t(char16_t)>& character)
{
    if (t.kind != '<' || t.digits != 4 || !IsRadical(char16_t(t.value)))
        return false;
    const char16_t c = character(char16_t(t.value));
    if (c == 0)
        return false;
    static const char kHex[] = "0123456789ABCDEF";
    for (int k = 0; k < 4; ++k)
        s[t.at + k] = kHex[(c >> (12 - 4 * k)) & 0xF];
    return true;
}

// The sections of a map between begin and end words: bfrange entries are "<a> <b> <U>" (one
// character when a = b; a run from U when not, left as it is) or "<a> <b> [<U> …]"; bfchar
// entries are "<a> <U>".
bool MendMap(QByteArray& map, const std::function<char16_t(char16_t)>& character)
{
    bool changed = false;
    for (const bool range : {true, false}) {
        const QByteArray begin = range ? "beginbfrange" : "beginbfchar";
        const QByteArray endWord = range ? "endbfrange" : "endbfchar";
        for (int from = map.indexOf(begin); from >= 0; from = map.indexOf(begin, from)) {
            int i = from + int(begin.size());
            const int end = int(map.indexOf(endWord, i));
            if (end < 0)
                break;
            while (true) {
                const Token a = NextToken(map, i, end);
                if (a.kind != '<')
                    break;
                const Token b = NextToken(map, i, end);
                if (b.kind != '<')
                    break;
                if (!range) {
                    changed |= MendDestination(map, b, character);
                    continue;
                }
                const Token d = NextToken(map, i, end);
                if (d.kind == '<') {
                    if (a.value == b.value)
                        changed |= MendDestination(map, d, character);
                    continue;
                }
                if (d.kind != '[')
                    break;
                for (Token e = NextToken(map, i, end); e.kind == '<'; e = NextToken(map, i, end))
                    changed |= MendDestination(map, e, character);
            }
            from = end;
        }
    }
    return changed;
}

// Every place of a pattern in the file, read a chunk at a time.
bool FindAll(QFile& f, const QVector<QByteArray>& patterns, QVector<QVector<qint64>>& found)
{
    found = QVector<QVector<qint64>>(patterns.size());
    QVector<QByteArrayMatcher> matchers;
    qsizetype longest = 0;
    for (const QByteArray& p : patterns) {
        matchers << QByteArrayMatcher(p);
        longest = std::max(longest, p.size());
    }
    const qint64 size = f.size();
    for (qint64 pos = 0; pos < size; pos += kChunk) {
        if (!f.seek(pos))
            return false;
        const QByteArray chunk = f.read(kChunk + longest - 1);
        if (chunk.isEmpty() && pos < size)
            return false;
        for (int p = 0; p < patterns.size(); ++p)
            for (qsizetype at = matchers[p].indexIn(chunk); at >= 0 && at < kChunk; at = matchers[p].indexIn(chunk, at + 1))
                found[p] << pos + at;
    }
    return true;
}

QByteArray ReadAt(QFile& f, qint64 from, qint64 length)
{
    from = std::max<qint64>(0, from);
    if (!f.seek(from))
        return {};
    return f.read(length);
}

// The object number of the object that holds offset at: the last "N 0 obj" before it.
int ObjectAt(QFile& f, qint64 at)
{
    const qint64 from = std::max<qint64>(0, at - 1024);
    const QByteArray before = ReadAt(f, from, at - from);
    const qsizetype obj = before.lastIndexOf(" 0 obj");
    if (obj < 0)
        return -1;
    qsizetype start = obj;
    while (start > 0 && before[start - 1] >= '0' && before[start - 1] <= '9')
        --start;
    bool ok = false;
    const int n = before.mid(start, obj - start).toInt(&ok);
    return ok ? n : -1;
}

} // namespace

namespace PdfTextMap {

char16_t CharacterOfRadical(const QString& postscriptName, char16_t radical)
{
    if (!IsRadical(radical))
        return 0;
    Fonts& fonts = TheFonts();
    QMutexLocker lock(&fonts.mutex);
    auto it = fonts.radicals.find(postscriptName);
    if (it == fonts.radicals.end())
        it = fonts.radicals.insert(postscriptName, RadicalsOf(postscriptName));
    return it->value(radical, 0);
}

bool MendRadicals(const QString& path, QString* why)
{
    QFile f(path);
    const auto failed = [&](const QString& text) {
        if (why)
            *why = QStringLiteral("无法写入“%1”：%2").arg(path, text);
        return false;
    };
    if (!f.open(QIODevice::ReadWrite))
        return failed(f.errorString());
    QVector<QVector<qint64>> found;
    if (!FindAll(f, {QByteArrayLiteral("/ToUnicode "), QByteArrayLiteral("begincmap")}, found))
        return failed(f.errorString());
    if (found[1].isEmpty())
        return true;

    // the font each map belongs to, by the map's object number: "/BaseFont /Name" of the font
    // object that names the map "/ToUnicode N 0 R"
    QHash<int, QString> fontOfMap;
    for (const qint64 at : std::as_const(found[0])) {
        const QByteArray ref = ReadAt(f, at, 32);
        int i = int(qstrlen("/ToUnicode "));
        int n = 0, digits = 0;
        while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && digits < 9)
            n = n * 10 + (ref[i++] - '0'), ++digits;
        if (digits == 0 || !ref.mid(i).startsWith(" 0 R"))
            continue;
        const qint64 from = std::max<qint64>(0, at - 2048);
        const QByteArray object = ReadAt(f, from, at - from);
        const qsizetype start = object.lastIndexOf(" 0 obj");
        const qsizetype base = object.indexOf("/BaseFont /", start < 0 ? 0 : start);
        if (base < 0)
            continue;
        qsizetype e = base + 11;
        while (e < object.size() && object[e] != 0 && !std::strchr(" \r\n\t/<>[]()", object[e]))
            ++e;
        QString name = QString::fromLatin1(object.mid(base + 11, e - base - 11));
        if (name.size() > 7 && name[6] == QLatin1Char('+')) // a subset's tag
            name = name.mid(7);
        fontOfMap.insert(n, name);
    }

    for (const qint64 at : std::as_const(found[1])) {
        QByteArray map = ReadAt(f, at, std::min<qint64>(kMaxMap, f.size() - at));
        const qsizetype end = map.indexOf("endcmap");
        if (end < 0)
            continue;
        map.truncate(end);
        const QString font = fontOfMap.value(ObjectAt(f, at));
        const bool changed =
            MendMap(map, [&font](char16_t radical) { return CharacterOfRadical(font, radical); });
        if (!changed)
            continue;
        if (!f.seek(at) || f.write(map) != map.size())
            return failed(f.errorString());
    }
    if (!f.flush())
        return failed(f.errorString());
    return true;
}

} // namespace PdfTextMap

/*
 * Turns settings files into lines of text and back, on the local disk or on the server. Reading
 * goes from ReadBytes through the encoding test and SplitLines to decoded strings; writing goes
 * from LineBytes, which refuses what GBK cannot hold, to WriteBytes. The functions that touch a
 * file first ask ServerFiles::Handles whether the path belongs to the server, so callers use the
 * same paths in both modes. Local writes and copies go through AtomicFile.
 */
#include "core/TextFile.h"

#include "core/AtomicFile.h"
#include "core/Gbk.h"
#include "core/ServerFiles.h"

#include <QFile>
#include <QFileInfo>

namespace TextFile {

// Only these four ASCII characters are cut; a full-width blank at the end stays.
QString TrimRight(const QString& s)
{
    int n = int(s.size());
    while (n > 0) {
        const QChar c = s[n - 1];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            --n;
        else
            break;
    }
    return s.left(n);
}

// Tabs and line ends stay, unlike in TrimRight: "ab \t" comes back unchanged because its last
// character is not a blank.
QString TrimTrailingBlanks(QString s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) // at(): reading must not copy the text
        --n;
    s.truncate(n);
    return s;
}

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF); *wide counts the characters of three bytes or more.
bool IsWellFormedUtf8(const QByteArray& bytes, int* wide)
{
    *wide = 0;
    // Walks character by character: the lead byte sets how many bytes follow and which range the
    // second may have; any later byte must lie in 80 to BF.
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        // C0 and C1 are left out because they could only begin overlong forms of ASCII; they end
        // in the refusal below.
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            // The narrowed second byte is what shuts out bad values: E0 needs A0 or more (below
            // that is overlong), ED at most 9F (above that are surrogates).
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            // F0 needs 90 or more (below that is overlong), and F4 at most 8F, since F4 90 would
            // already lie past U+10FFFF.
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // Must precede the loop below, which reads up to bytes[i + more]. With n = 4, i = 2 and a
        // three-byte lead, i + more is 4, one past the end.
        if (i + more >= n)
            return false; // the text ends within the character
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return false;
        }
        if (more >= 2)
            ++*wide;
        i += more + 1;
    }
    return true;
}

} // namespace

bool IsUtf8Text(const QByteArray& bytes)
{
    int wide = 0;
    // A mark settles the matter without looking at the remaining bytes.
    if (bytes.startsWith(kUtf8Mark))
        return true;
    // The character 你 is E4 BD A0 in UTF-8, which counts as one wide character. In GBK it is C4
    // E3, and E3 cannot follow C4 in UTF-8, so the text is taken as GBK. Plain ASCII has no wide
    // character and also goes to GBK, which reads it the same.
    return IsWellFormedUtf8(bytes, &wide) && wide > 0;
}

QString DecodeText(const QByteArray& bytes)
{
    if (!IsUtf8Text(bytes))
        return Gbk::Decode(bytes);
    return QString::fromUtf8(bytes.startsWith(kUtf8Mark) ? bytes.mid(kUtf8Mark.size()) : bytes);
}

QByteArray AsGbk(const QByteArray& bytes)
{
    return IsUtf8Text(bytes) ? Gbk::Encode(DecodeText(bytes)) : bytes;
}

// Splitting before decoding works because neither GBK nor UTF-8 uses the bytes of CR or LF inside
// a longer character. "a\r\r\nb\r" gives "a" and "b"; "a\r\rb" gives "a", an empty line and "b".
QList<QByteArray> SplitLines(const QByteArray& all)
{
    QList<QByteArray> lines;
    const qsizetype n = all.size();
    qsizetype start = 0, i = 0;
    while (i < n) {
        const char c = all[i];
        if (c != '\n' && c != '\r') {
            ++i;
            continue;
        }
        lines << all.mid(start, i - start);
        // The longer line ends must be tried before the lone CR, or "\r\r\n" would count as two
        // line ends and add an empty line.
        if (c == '\r' && i + 1 < n && all[i + 1] == '\n')
            i += 2; // CR LF
        else if (c == '\r' && i + 2 < n && all[i + 1] == '\r' && all[i + 2] == '\n')
            i += 3; // CR CR LF
        else
            i += 1; // LF, or a lone CR
        start = i;
    }
    // Text after the last line end is a line of its own; when nothing follows, no empty line is
    // added.
    if (start < n)
        lines << all.mid(start);
    return lines;
}

QStringList ReadLines(const QString& path, bool* ok)
{
    const std::optional<QByteArray> bytes = ReadBytes(path);
    if (ok)
        *ok = bytes.has_value();
    if (!bytes)
        return {};
    QStringList lines;
    // The encoding is decided once for the whole file. Judged alone, a line with only two-byte
    // characters would be read as GBK even in a UTF-8 file.
    if (IsUtf8Text(*bytes)) {
        for (const QByteArray& line : SplitLines(bytes->startsWith(kUtf8Mark) ? bytes->mid(kUtf8Mark.size()) : *bytes))
            lines << QString::fromUtf8(line);
        return lines;
    }
    for (const QByteArray& line : SplitLines(*bytes))
        lines << Gbk::Decode(line);
    return lines;
}

QString ReadFirstLine(const QString& path, bool* ok)
{
    const QStringList lines = ReadLines(path, ok);
    return lines.isEmpty() ? QString() : lines.first();
}

QStringList ReadNonBlankLines(const QString& path, int maxLines, bool trimRight, bool* ok)
{
    QStringList out;
    for (const QString& l : ReadLines(path, ok)) {
        // trimmed() also removes Unicode blanks, so a line of full-width blanks is skipped too.
        // Skipped lines do not count towards maxLines.
        if (l.trimmed().isEmpty())
            continue;
        out << (trimRight ? TrimRight(l) : l);
        if (maxLines > 0 && out.size() >= maxLines)
            break;
    }
    return out;
}

namespace {

// The bytes of the lines as WriteLines stores them; nullopt (error filled) when a line holds
// a character that GBK cannot hold.
std::optional<QByteArray> LineBytes(const QStringList& lines, LineEnd end, QString* error)
{
    QByteArray bytes;
    const QByteArray eol = end == LineEnd::CrCrLf ? QByteArray("\r\r\n")
                         : end == LineEnd::CrLf   ? QByteArray("\r\n")
                                                  : QByteArray();
    for (const QString& l : lines) {
        // One such line rejects the whole set: no bytes are returned, so WriteLines never reaches
        // the file.
        if (!Gbk::CanEncode(l)) {
            // it would come back with "?" in place of those characters
            if (error)
                *error = CheckGbkText(l);
            return std::nullopt;
        }
        bytes += Gbk::Encode(l);
        bytes += eol;
    }
    return bytes;
}

} // namespace

bool WriteLines(const QString& path, const QStringList& lines, LineEnd end, QString* error)
{
    const std::optional<QByteArray> bytes = LineBytes(lines, end, error);
    // Writing is skipped when LineBytes refused; the reason it left in *error is then the one the
    // caller sees.
    return bytes && WriteBytes(path, *bytes, error);
}

std::optional<QByteArray> ReadBytes(const QString& path)
{
    if (ServerFiles::Handles(path))
        return ServerFiles::Read(path);
    // Must run before the file is opened, or this read could return an old file beside new ones of
    // the same set.
    FinishWritesTogether(QFileInfo(path).absolutePath()); // one look for a set a kill cut short
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

bool WriteBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    if (ServerFiles::Handles(path))
        return ServerFiles::Write(path, bytes, error);
    // a file that holds these bytes already is left as it is: a screen that writes its
    // settings each time it closes does not wait for the disk when nothing changed
    if (AtomicFile::Holds(path, bytes))
        return true;
    return AtomicFile::Write(path, bytes, error);
}

bool Exists(const QString& path)
{
    if (ServerFiles::Handles(path))
        return ServerFiles::Exists(path);
    return QFileInfo::exists(path);
}

bool Remove(const QString& path)
{
    if (ServerFiles::Handles(path))
        return ServerFiles::Remove(path);
    return QFile::remove(path);
}

QDateTime LastModified(const QString& path)
{
    if (ServerFiles::Handles(path))
        return ServerFiles::Modified(path);
    const QFileInfo fi(path);
    // A missing file gives an invalid QDateTime, which callers can test with isValid().
    return fi.exists() ? fi.lastModified() : QDateTime();
}

bool WriteText(const QString& path, const QString& text, QString* error)
{
    // A single entry with LineEnd::None adds nothing to the text, and the GBK check of WriteLines
    // still applies.
    return WriteLines(path, QStringList{text}, LineEnd::None, error);
}

QString CheckGbkText(const QString& text)
{
    return Gbk::CanEncode(text) ? QString() : QStringLiteral("文本中有不能存盘的字符：") + text;
}

bool CopyFile(const QString& from, const QString& to, QString* error)
{
    // When either end is on the server the content passes through memory, so this branch also
    // carries files between disk and server.
    if (ServerFiles::Handles(from) || ServerFiles::Handles(to)) {
        // Copying a path onto itself writes nothing and succeeds only if the file is there.
        if (from == to)
            return Exists(from);
        const std::optional<QByteArray> bytes = ReadBytes(from);
        if (!bytes) {
            if (error)
                *error = QStringLiteral("无法读取“%1”").arg(from);
            return false;
        }
        return WriteBytes(to, *bytes, error);
    }
    if (!QFileInfo(from).isFile()) {
        if (error)
            *error = QStringLiteral("文件“%1”不存在").arg(from);
        return false;
    }
    // Catches one file reached by two spellings or a link. A missing target has an empty canonical
    // path, which cannot equal the source's, because the source was just found to exist.
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
        return true;
    return AtomicFile::Copy(from, to, error);
}

bool IsSafeFileNamePart(const QString& name)
{
    // ".." is refused anywhere in the name, so "a..b" fails as well, while a single dot passes.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    return true;
}

QString NamedFilePath(const QString& folder, const QString& name, const QString& fileName)
{
    // The parts are joined without a separator, so folder must bring its own: "data/", "x" and
    // ".txt" give "data/x.txt".
    return IsSafeFileNamePart(name) ? folder + name + fileName : QString();
}

} // namespace TextFile

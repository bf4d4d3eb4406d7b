/*
 * Turns the manual's text, read from the program's Qt resources, into an RTF document and writes
 * it to disk. Provide drives the steps: it leaves an existing file alone, otherwise passes Text
 * through Document and writes the bytes. Document works line by line and sends each line's content
 * through Escape, so only its own control words reach the file as markup.
 */
#include "core/Manual.h"

#include "core/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace Manual {

namespace {

// One line of text in rich-text form: the control characters escaped, every character past
// ASCII as \uN? (N the signed 16-bit code unit, as the format has it).
QByteArray Escape(const QString& line)
{
    QByteArray out;
    for (const QChar c : line) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(short(u))) + '?';
        }
    }
    return out;
}

} // namespace

QString Text()
{
    QFile f(QStringLiteral(":/manual/使用说明.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QByteArray Document(const QString& text)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
                     "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
                     "\\f0\\fs21\n";
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Each paragraph sits in its own braces, so a heading's bold, size and alignment end with it.
    // A line left empty by TrimRight gives no paragraph; spacing comes from \sb and \sa.
    for (QString line : lines) {
        line = TextFile::TrimRight(line);
        if (line.startsWith(QLatin1String("## ")))
            out += "{\\pard\\sb240\\sa120\\b\\fs26 " + Escape(line.mid(3)) + "\\par}\n";
        else if (line.startsWith(QLatin1String("# ")))
            out += "{\\pard\\qc\\sa240\\b\\fs36 " + Escape(line.mid(2)) + "\\par}\n";
        else if (line.isEmpty())
            continue;
        else
            out += "{\\pard\\sa60 " + Escape(line) + "\\par}\n";
    }
    out += "}\n";
    return out;
}

bool Provide(const QString& path, QString* why)
{
    if (QFileInfo::exists(path))
        return true;
    const QString text = Text();
    // An empty text means the resource could not be read or holds nothing; it counts as a failure
    // so that no blank manual is left at path, where later calls would keep it.
    if (text.isEmpty() || !TextFile::WriteBytes(path, Document(text))) {
        if (why)
            *why = QStringLiteral("无法写入使用说明文件“%1”").arg(path);
        return false;
    }
    return true;
}

} // namespace Manual

#include "db/ProgramVersion.h"

#include <QFile>

#include <algorithm>
#include <cctype>

#ifndef VENDARON_VERSION
#error "VENDARON_VERSION: compile this file with the build's version (vendaron_program_version_source)"
#endif

namespace {

// The version as the program file carries it, found by the update and the publishing script
// in the file's bytes.
[[gnu::used]] const char kVersionMark[] = "VENDARON-PROGRAM-VERSION:" VENDARON_VERSION;
constexpr qsizetype kVersionMarkPrefix = 25; // "VENDARON-PROGRAM-VERSION:"

} // namespace

QString ProgramVersion()
{
    return QString::fromLatin1(kVersionMark + kVersionMarkPrefix);
}

QByteArray ProgramVersionMark(const QString& version)
{
    return QByteArray(kVersionMark, kVersionMarkPrefix) + version.toLatin1() + '\0';
}

QString ProgramFileVersion(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray needle(kVersionMark, kVersionMarkPrefix);
    QByteArray carry;
    for (;;) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty())
            return {};
        const QByteArray buf = carry + chunk;
        for (qsizetype at = buf.indexOf(needle); at >= 0; at = buf.indexOf(needle, at + 1)) {
            qsizetype end = at + needle.size();
            while (end < buf.size() && (std::isdigit(static_cast<unsigned char>(buf[end])) || buf[end] == '.'))
                ++end;
            if (end == buf.size() && !f.atEnd())
                break; // read on: the version may go on in the next piece
            if (end > at + needle.size() && std::isdigit(static_cast<unsigned char>(buf[at + needle.size()])))
                return QString::fromLatin1(buf.mid(at + needle.size(), end - at - needle.size()));
        }
        carry = buf.right(needle.size() + 32);
    }
}


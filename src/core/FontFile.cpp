/*
 * Converts a font and two colours to and from a fixed binary record, and reads and writes it as a
 * file. The record holds five 32-bit numbers from byte 0, eight single bytes from 20, the GBK face
 * name from 28 and the colours at 60 and 64. Encode and Decode spell out the same offsets, so a
 * change in one must be made in the other.
 */
#include "core/FontFile.h"

#include "core/AtomicFile.h"
#include "core/Gbk.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Writes the lowest byte first whatever the machine's own order: 50 becomes 32 00 00 00 and -12
// becomes F4 FF FF FF. The bytes must already exist in b.
void PutInt32(QByteArray& b, int at, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::uint32_t GetUInt32(const QByteArray& b, int at)
{
    std::uint32_t u = 0;
    // The step through unsigned char matters: a byte such as F4 in a signed char would be negative
    // and set all the higher bits.
    for (int i = 0; i < 4; ++i)
        u |= std::uint32_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return u;
}

std::int32_t GetInt32(const QByteArray& b, int at) { return static_cast<std::int32_t>(GetUInt32(b, at)); }

// Title and button differ only in height and colours; members not set here keep their initial
// values.
FontFileData Defaults(int height, std::uint32_t c1, std::uint32_t c2)
{
    FontFileData d;
    d.font.lfHeight = height;
    d.font.lfWeight = 900;
    d.font.lfCharSet = FontFile::kCharsetGb2312;
    d.font.faceName = QStringLiteral("隶书");
    d.colour1 = c1;
    d.colour2 = c2;
    return d;
}

} // namespace

namespace FontFile {

FontFileData TitleDefaults() { return Defaults(50, Rgb(255, 0, 0), Rgb(255, 255, 0)); }
FontFileData ButtonDefaults() { return Defaults(10, Rgb(255, 0, 0), Rgb(0, 0, 0)); }

QByteArray Encode(const FontFileData& data)
{
    // Starting from zeros also ends the face name and fills the rest of its field.
    QByteArray b(kFileSize, '\0');
    const LogFontA& f = data.font;
    PutInt32(b, 0, f.lfHeight);
    PutInt32(b, 4, f.lfWidth);
    PutInt32(b, 8, f.lfEscapement);
    PutInt32(b, 12, f.lfOrientation);
    PutInt32(b, 16, f.lfWeight);
    const std::uint8_t bytes[8] = {f.lfItalic,       f.lfUnderline,     f.lfStrikeOut, f.lfCharSet,
                                   f.lfOutPrecision, f.lfClipPrecision, f.lfQuality,   f.lfPitchAndFamily};
    for (int i = 0; i < 8; ++i)
        b[20 + i] = static_cast<char>(bytes[i]);
    // The face name keeps its terminating zero: at most 31 bytes, never half a character.
    const QByteArray face = Gbk::Encode(Gbk::LeftBytes(f.faceName, kFaceNameBytes - 1));
    // With at most 31 bytes the copy ends at byte 58 or before, so byte 59 stays zero.
    std::memcpy(b.data() + 28, face.constData(), static_cast<size_t>(face.size()));
    PutInt32(b, 60, static_cast<std::int32_t>(data.colour1));
    PutInt32(b, 64, static_cast<std::int32_t>(data.colour2));
    return b;
}

bool Decode(const QByteArray& b, FontFileData& out)
{
    // Too few bytes are refused; bytes after the record are ignored.
    if (b.size() < kFileSize)
        return false;
    FontFileData d;
    LogFontA& f = d.font;
    f.lfHeight = GetInt32(b, 0);
    f.lfWidth = GetInt32(b, 4);
    f.lfEscapement = GetInt32(b, 8);
    f.lfOrientation = GetInt32(b, 12);
    f.lfWeight = GetInt32(b, 16);
    auto byteAt = [&](int i) { return static_cast<std::uint8_t>(b[i]); };
    f.lfItalic = byteAt(20);
    f.lfUnderline = byteAt(21);
    f.lfStrikeOut = byteAt(22);
    f.lfCharSet = byteAt(23);
    f.lfOutPrecision = byteAt(24);
    f.lfClipPrecision = byteAt(25);
    f.lfQuality = byteAt(26);
    f.lfPitchAndFamily = byteAt(27);
    QByteArray face = b.mid(28, kFaceNameBytes);
    // A name that fills all its bytes has no zero and is taken whole; whatever follows a zero is
    // dropped.
    const int zero = face.indexOf('\0');
    if (zero >= 0)
        face.truncate(zero);
    f.faceName = Gbk::Decode(face);
    d.colour1 = GetUInt32(b, 60);
    d.colour2 = GetUInt32(b, 64);
    // Assigned only at the end, so out keeps its former values when decoding fails.
    out = d;
    return true;
}

bool Read(const QString& path, FontFileData& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads no more than one record; a shorter file is refused by Decode, so false means either
    // unreadable or incomplete.
    return Decode(file.read(kFileSize), out);
}

bool Write(const QString& path, const FontFileData& data)
{
    return AtomicFile::Write(path, Encode(data));
}

} // namespace FontFile

#pragma once
// The 68-byte font files "字体.dat" (home-view title) and "字体2.dat" (home-view
// buttons), with the operators' copies (operator name + file name).
//
// Layout, no header, little-endian:
//   0  60  ANSI logical-font record: height, width, escapement, orientation, weight as
//          32-bit integers; italic, underline, strike-out, character set, output
//          precision, clipping precision, quality, pitch-and-family as bytes; the face
//          name in 32 bytes (GBK, zero-terminated)
//  60   4  colour 1 (0x00BBGGRR)
//  64   4  colour 2 (0x00BBGGRR)
// "字体.dat": colour 1 = title colour, colour 2 = shadow colour.
// "字体2.dat": colour 1 = button caption colour, colour 2 = caption colour under the pointer.

#include <QByteArray>
#include <QString>

#include <cstdint>

// The logical-font record as stored in the file.
struct LogFontA {
    std::int32_t lfHeight = 0;      // < 0: character height in pixels; > 0: cell height
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;      // 0 = default (400), 700 = bold, 900 = heavy
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;     // 134 = GB2312
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    QString faceName;              // at most 31 GBK bytes are stored

    bool operator==(const LogFontA&) const = default;
};

// One font file's content.
struct FontFileData {
    LogFontA font;
    std::uint32_t colour1 = 0; // COLORREF 0x00BBGGRR
    std::uint32_t colour2 = 0;

    bool operator==(const FontFileData&) const = default;
};

namespace FontFile {

constexpr int kLogFontSize = 60;
constexpr int kFileSize = 68;
constexpr int kFaceNameBytes = 32;
constexpr std::uint8_t kCharsetGb2312 = 134;

// File names in the program folder.
inline QString TitleFileName() { return QStringLiteral("字体.dat"); }
inline QString ButtonFileName() { return QStringLiteral("字体2.dat"); }

// The built-in values used when a file is missing:
// title: height 50, weight 900, GB2312, "隶书"; colour 1 RGB(255,0,0), colour 2 RGB(255,255,0);
// buttons: height 10, weight 900, GB2312, "隶书"; colour 1 RGB(255,0,0), colour 2 RGB(0,0,0).
FontFileData TitleDefaults();
FontFileData ButtonDefaults();

// The 68 bytes of a file's content, and back. Decode is false (out unchanged) when fewer
// than 68 bytes are given; bytes beyond 68 are ignored.
QByteArray Encode(const FontFileData& data);
bool Decode(const QByteArray& bytes, FontFileData& out);

// Reads a font file. False (out unchanged) when the file cannot be opened or is shorter
// than 68 bytes, so the caller keeps its defaults.
bool Read(const QString& path, FontFileData& out);
// Creates the file anew with the 68 bytes. False when it cannot be written (an existing
// file is then left as it was).
bool Write(const QString& path, const FontFileData& data);

// COLORREF of red, green and blue (the colours as QColor: common/FontFileStyle.h).
constexpr std::uint32_t Rgb(int r, int g, int b)
{
    return std::uint32_t(r & 0xFF) | (std::uint32_t(g & 0xFF) << 8) | (std::uint32_t(b & 0xFF) << 16);
}

} // namespace FontFile

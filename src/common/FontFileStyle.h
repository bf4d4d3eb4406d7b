#pragma once
// The font files' record (core/FontFile.h) as the window draws it: QColor and QFont.

#include "core/FontFile.h"

#include <QColor>
#include <QFont>

#include <cstdint>

namespace FontFile {

// COLORREF ⇄ QColor.
QColor ToColor(std::uint32_t colorRef);
std::uint32_t FromColor(const QColor& colour);

// Logical font ⇄ QFont. The height maps to the pixel size (its absolute value; 0 keeps
// the default size), the weight to the QFont weight (0 = normal), italic, underline and
// strike-out to their flags, the face name to the family. FromQFont stores the pixel
// size as a negative height (a point size is converted at 96 dots per inch) and keeps
// the character set given.
QFont ToQFont(const LogFontA& font);
LogFontA FromQFont(const QFont& font, std::uint8_t charSet = kCharsetGb2312);

} // namespace FontFile

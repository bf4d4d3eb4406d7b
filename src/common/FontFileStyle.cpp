/*
 * Converts colours and logical fonts between the font record and Qt.
 */
#include "common/FontFileStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace FontFile {

QColor ToColor(std::uint32_t c)
{
    // Red is the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

std::uint32_t FromColor(const QColor& colour)
{
    return Rgb(colour.red(), colour.green(), colour.blue());
}

QFont ToQFont(const LogFontA& f)
{
    QFont font;
    if (!f.faceName.isEmpty())
        font.setFamilies({f.faceName});
    if (f.lfHeight != 0)
        font.setPixelSize(std::max(1, std::abs(f.lfHeight)));
    // Zero or a negative weight becomes 400; others are kept within 1 to 1000, the range QFont
    // takes.
    const int weight = f.lfWeight <= 0 ? 400 : std::clamp(int(f.lfWeight), 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(f.lfItalic != 0);
    font.setUnderline(f.lfUnderline != 0);
    font.setStrikeOut(f.lfStrikeOut != 0);
    return font;
}

LogFontA FromQFont(const QFont& font, std::uint8_t charSet)
{
    LogFontA f;
    int pixels = font.pixelSize();
    // pixelSize() is -1 for a font set in points: 9 points give 9 × 96 / 72 = 12 pixels, stored as
    // -12.
    if (pixels <= 0 && font.pointSizeF() > 0)
        pixels = static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    f.lfHeight = pixels > 0 ? -pixels : 0;
    f.lfWeight = static_cast<std::int32_t>(font.weight());
    f.lfItalic = font.italic() ? 1 : 0;
    f.lfUnderline = font.underline() ? 1 : 0;
    f.lfStrikeOut = font.strikeOut() ? 1 : 0;
    f.lfCharSet = charSet;
    f.faceName = font.family();
    return f;
}

} // namespace FontFile

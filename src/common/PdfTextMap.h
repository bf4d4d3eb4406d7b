#pragma once
// The text layer of a PDF the print engine wrote. Each embedded font carries a map from its
// glyphs back to characters (ToUnicode), and the engine names a glyph by the lowest
// character the font draws with it. A hanzi that shares its glyph with a radical (日 and ⽇,
// 工 and ⼯, 户 and ⼾, 页 and ⻚) is then named by the radical (U+2E80–U+2FDF): the page
// shows 日期, but a search of the saved file, or its text copied out, reads ⽇期.
//
// MendRadicals names such a glyph by the ordinary character the same font draws with it
// (asked of the font itself, by the name the PDF gives it); for a font not on this machine a
// Kangxi radical is named by its compatibility character. The maps are rewritten where they
// stand, each entry as long as before, so nothing else of the file moves.
//
//   QString why;
//   if (!PdfTextMap::MendRadicals(pdf, &why)) … the file could not be read or written …

#include <QString>

namespace PdfTextMap {

// false, with the reason in *why, when the file cannot be read or written; a file with
// nothing to mend is left as it is.
bool MendRadicals(const QString& path, QString* why = nullptr);

// The ordinary character that the font of PostScript name postscriptName draws with the glyph
// of radical (0 when there is none, or radical is not a radical).
char16_t CharacterOfRadical(const QString& postscriptName, char16_t radical);

} // namespace PdfTextMap

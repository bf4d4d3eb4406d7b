#pragma once
// The text of a printed PDF, read back with pdftotext (poppler-utils, installed by
// scripts/install-deps.sh). A missing pdftotext, a missing file or a failed run is a test
// failure, never a silent pass on a page nobody read.
#include <QString>

namespace TestFiles {

// layout: keep the page's columns (pdftotext -layout).
QString PdfText(const QString& path, bool layout = false);
// The PDF's text map names some characters by the radical that shares their glyph (⽇ for
// 日, ⻚ for 页): they are read back as the characters.
QString FromPdfGlyphs(const QString& text);

} // namespace TestFiles

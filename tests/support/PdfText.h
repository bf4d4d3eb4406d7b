#pragma once
// The text of a printed PDF, read back with pdftotext (poppler-utils, installed by
// scripts/install-deps.sh). A missing pdftotext, a missing file or a failed run is a test
// failure, never a silent pass on a page nobody read.
#include <QString>
#include <QVector>

namespace TestFiles {

// layout: keep the page's columns (pdftotext -layout).
QString PdfText(const QString& path, bool layout = false);
// The PDF's text map names some characters by the radical that shares their glyph (⽇ for
// 日, ⻚ for 页): they are read back as the characters.
QString FromPdfGlyphs(const QString& text);

// The words of a printed PDF with their boxes (pdftotext -bbox), page by page, in points
// from the page's top left; their texts read through FromPdfGlyphs. Empty when pdftotext is
// missing or fails.
struct PdfWord {
    QString text;
    double xMin = 0, xMax = 0;
    double yMin = 0, yMax = 0;
};
QVector<QVector<PdfWord>> PdfWords(const QString& path);

} // namespace TestFiles

#pragma once
// Rules of the tree-file editor, free of any window: reading a category tree file into
// the editor, the live preview that the text gives, and the bytes written on saving.
//
// Tree files are GBK text with CR LF line ends; line 1 is the root, and the leading
// blanks of every further line give its depth (an ASCII blank one level, a two-byte
// character led by 0xA1 — the full-width blank among them — two levels).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace TreeText {

// The editor holds whole files up to this size; a longer file is refused, never cut.
constexpr qsizetype MAX_FILE_BYTES = 1024 * 1024;

enum class LoadStatus {
    Ok,        // the whole file is in the text
    Missing,   // no file (or unreadable): empty text, saving creates it
    TooLarge,  // refused: longer than MAX_FILE_BYTES
    NotGbk,    // refused: bytes that would not come back unchanged from GBK text
};

struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    QString text; // lines joined by "\n" (the editor's own line end)
};

// Reads the whole file. CR LF (and CR CR LF) line ends become "\n"; nothing else changes.
LoadResult LoadFile(const QString& path, qsizetype maxBytes = MAX_FILE_BYTES);

// The message shown for a refused file ("" for Ok and Missing).
QString RefusalMessage(LoadStatus status, const QString& path);

// Depth of one line and its text without the indentation. stripped is the number of
// characters removed (0 = the line is not indented).
struct Indent {
    int depth = 0;
    int stripped = 0;
    QString rest;
};
Indent MeasureIndent(const QString& line);

// The preview that a text gives.
struct PreviewNode {
    QString text;
    int parent = -1; // index into nodes; -1 for the root
};
struct Preview {
    QVector<PreviewNode> nodes; // nodes[0] is the (first) root; empty for an empty text
    int selected = -1;          // node to select, -1 = none
    bool complete = true;       // false: an unindented line stopped the preview there
};
// How many roots a text may have: a category tree has one (an unindented line after it
// stops the preview); the navigation layout has one per folder, each unindented line.
enum class Roots { One, Several };
// prevText is the text at the previous rebuild: a line that does not occur in it is the
// one being typed and becomes the selection. When the result is not complete the caller
// keeps prevText, leaves the root collapsed and selects nothing.
Preview BuildPreview(const QString& text, const QString& prevText, Roots roots = Roots::One);

// The lines of a text as the preview reads them: split at line ends and at ",",
// empty pieces skipped.
QStringList PreviewLines(const QString& text);

// The lines written for a text: each line with its trailing blanks removed, lines that
// are then empty dropped, the indentation kept.
QStringList SaveLines(const QString& text);
// Writes the file anew from the text: the save lines, GBK, every line ended by CR LF.
// The old file stays whole when the write fails (false).
bool SaveFile(const QString& path, const QString& text, QString* error = nullptr);

// The characters of the text that GBK cannot hold (empty when every one can); such a
// text is not saved, since the file would not keep what was typed.
QString UnencodableCharacters(const QString& text);

// Writes the scratch copy of the text as typed (line ends CR LF, nothing removed).
bool WriteScratchFile(const QString& path, const QString& text);

} // namespace TreeText

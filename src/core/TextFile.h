#pragma once
// Settings text files: GBK text, one value or list entry per line.
//
// The program writes GBK. A file an operator saved as UTF-8 (what editors write today) is
// read as UTF-8: with its byte order mark, or without it when the bytes are valid UTF-8 and
// hold a character of three bytes or more (Chinese). Valid UTF-8 of two-byte characters
// alone (Latin, Greek, Cyrillic …) is what many short GBK texts also are: it is read as GBK.
//
// Writers end lines in one of three ways, each file keeping the way it always had:
//   CrCrLf  "\r\r\n" (a CR LF pair written through a text-mode stream)
//   CrLf    "\r\n"
//   None    no line end at all (single-value files)
// Readers accept all of them, and a lone CR (files saved by old editors) too: "\r\r\n",
// "\r\n", "\n" and "\r" each end one line.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

enum class LineEnd { CrCrLf, CrLf, None };

namespace TextFile {

// Whether the bytes of a text file are UTF-8 as described above.
bool IsUtf8Text(const QByteArray& bytes);
// A whole text file's bytes as text (UTF-8 or GBK, as IsUtf8Text tells; the mark removed).
QString DecodeText(const QByteArray& bytes);
// The bytes of a text file in GBK, for the readers that work on GBK bytes: a UTF-8 text
// converted (its mark removed), any other as it is.
QByteArray AsGbk(const QByteArray& bytes);
// The lines of a text, each line end (CR CR LF, CR LF, LF or a lone CR) removed; a text
// that ends with a line end has no empty last line.
QList<QByteArray> SplitLines(const QByteArray& bytes);
// All lines of a file, line ends removed. ok (when given) is false when
// the file could not be opened; the result is then empty.
QStringList ReadLines(const QString& path, bool* ok = nullptr);
// The first line (empty when the file is missing or empty).
QString ReadFirstLine(const QString& path, bool* ok = nullptr);
// The non-blank lines, at most maxLines of them (0 = no limit); trailing blanks removed
// when trimRight is set.
QStringList ReadNonBlankLines(const QString& path, int maxLines = 0, bool trimRight = true, bool* ok = nullptr);
// Writes the lines, each followed by the given line end (with None, the lines are
// joined without separator, so give one line). Writes the whole file to a new file and
// renames it only when every byte is on the disk, so a failed write leaves the old file; a
// file that holds exactly those bytes already is left as it is (see WriteBytes). Returns
// false on failure, and (writing nothing) when a line holds a character that GBK cannot hold.
bool WriteLines(const QString& path, const QStringList& lines, LineEnd end, QString* error = nullptr);
bool WriteText(const QString& path, const QString& text, QString* error = nullptr); // exactly the text, no line end
// The refusal to show for a settings text that GBK cannot hold (empty when it can).
QString CheckGbkText(const QString& text);
// Removes trailing ASCII blanks, tabs, carriage returns and line feeds.
QString TrimRight(const QString& s);
// Removes trailing ASCII blanks only (the way field texts and names are compared).
QString TrimTrailingBlanks(QString s);
// Copies a file over another (replacing it, written whole, see WriteBytes). Returns false
// (the reason in *error) when the source is missing or the copy fails.
bool CopyFile(const QString& from, const QString& to, QString* error = nullptr);

// The file-name check of every name that becomes part of a path (an operator's or an
// account set's name, a product's name and code …), whatever its source: not empty, no
// "/", "\", "..", control or format characters.
bool IsSafeFileNamePart(const QString& name);
// folder + name + fileName, or an empty path (which no file has) when name fails the check.
QString NamedFilePath(const QString& folder, const QString& name, const QString& fileName);

// A whole file's bytes (nullopt when it cannot be opened), and writing them whole through
// AtomicFile (false on failure, with the reason in *error; the old file is then as it was).
// A file of the disk that already holds exactly these bytes is not written again.
// In network mode the files of the data folder are
// read from and written to the server (ServerFiles.h); every function of this module goes
// through these, so callers keep their paths.
std::optional<QByteArray> ReadBytes(const QString& path);
bool WriteBytes(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// Several files of one folder written as WriteBytes writes one, all of them or none: every
// new content is whole on the disk beside its file (in network mode: on the server, in one
// transaction) before any file is replaced; a failure leaves every file as it was, with the
// reason in *error. A kill (or a power loss) at any step leaves all old files or all new
// ones once the folder is next read or the program next starts: a note written after the
// new contents and before the first file is replaced says which files go in; whoever next
// reads a file of that folder (FinishWritesTogether) puts the rest in, or back.
bool WriteTogether(const std::vector<std::pair<QString, QByteArray>>& files, QString* error = nullptr);
// Completes (or undoes, as its note says) a set of files that a killed writer left halfway
// in the folder; nothing when there is none. Writers of the same folder wait for each other.
void FinishWritesTogether(const QString& folder);
// For tests: called with each step's number before it is taken (staging each file, keeping
// each old one, the note, each replacement, the end).
void SetTogetherStepHookForTests(std::function<void(int step)> hook);
bool Exists(const QString& path);
bool Remove(const QString& path);
QDateTime LastModified(const QString& path); // invalid when the file does not exist

} // namespace TextFile

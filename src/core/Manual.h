#pragma once
// The operator's manual that 帮助 > 操作说明 opens: a short guide to the main tasks, shipped
// with the program as text and written into the data folder as a document that the
// desktop's word processor opens (rich text, under the manual's .doc name), the first time it
// is asked for.

#include <QByteArray>
#include <QString>

namespace Manual {

// The manual's text (UTF-8 source shipped with the program): "# " and "## " lines are
// headings, every other line a paragraph.
QString Text();
// That text as a rich-text document: headings in bold and larger, Chinese characters as
// Unicode escapes, so that any word processor reads it whatever its code page.
QByteArray Document(const QString& text);
// Writes the manual to path unless a file is there already (the operator may have put his
// own there). False with the reason when it cannot be written.
bool Provide(const QString& path, QString* why);

} // namespace Manual

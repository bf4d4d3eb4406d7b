#pragma once
// The labels of the new-party card and their files "客户显示字段.txt" and
// "供应商显示字段.txt" (one label per field of the table, in field order; the base-data
// editor takes its column titles from the same files).

#include <QString>
#include <QStringList>

namespace PartyCard {

constexpr int kRows = 11; // label rows of the card

// The default lines of the label file of a mode ("客户" or "供应商"; empty otherwise).
QStringList DefaultLines(const QString& mode);
// The label file of a mode in the program folder.
QString LabelFilePath(const QString& appDir, const QString& mode);
// The eleven labels of the card: the template's (or, for a supplier, the built-in ones),
// replaced by the lines of the label file that exist. fileLines is empty when the file
// did not open.
QStringList Labels(const QString& mode, const QStringList& fileLines);
// The rows shown: eleven for a customer, eight for a supplier.
int VisibleRows(const QString& mode);
// Creates the label file with the default lines when it is missing (an unknown mode gets
// an empty file); an existing file is left as it is. False when it cannot be written.
bool EnsureLabelFile(const QString& path, const QString& mode);

} // namespace PartyCard

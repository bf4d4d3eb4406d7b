#pragma once
// The files the main window carries between runs for the operator and the account set.
//
// At creation (PrepareOperatorFiles), P = program folder, U = operator:
//   P + U + "Config.txt" is made from P + "Config.txt" when the operator has none;
//   P + U + "字体.dat" and P + U + "字体2.dat" are copied over the working font files.
// At exit (StoreSettingsCopies), D = data folder, S = account-set prefix:
//   named set:    D + X over D + S + X for the seven settings files X below;
//   default set:  D + X over D + "Qelvo" + X, and P + "当前用户.txt" over P + "Qelvo当前用户.txt";
//   both:         the working font files over the operator's copies.
// Copies overwrite their targets; the copies that failed are returned for a message (the
// working files stay and, being newer than their copies, are not overwritten by the
// next login).
//
// An operator name (or a set name) that fails the file-name check (TextFile::IsSafeFileNamePart:
// a path separator, "..", a control character, or empty) gets no copies, so that no copy
// lands outside its folder, whatever the name's source.

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class CVendaronApp;
class CDbConnection;

namespace OperatorFiles {

// The settings files of an account set, in copy order.
QStringList SetSettingsFiles();

// True when the operator's name can be put before a file name (the file-name check).
bool IsFileNameSafe(const QString& user);

// The copies made at creation, as (from, to) pairs; the layout copy only when its target
// is missing and the common file exists, a font copy only when the operator's file exists.
QVector<QPair<QString, QString>> CreationCopies(const CVendaronApp& app);
void PrepareOperatorFiles(const CVendaronApp& app);

// The copies made at exit, as (from, to) pairs, in order.
QVector<QPair<QString, QString>> ExitCopies(const CVendaronApp& app);
// Removes trailing blanks, carriage returns and line feeds from the account-set prefix
// (the member itself changes) and makes the exit copies. Returns the targets whose copy
// failed.
QStringList StoreSettingsCopies(CVendaronApp& app);
// The message for failed exit copies (empty when none failed).
QString FailedCopiesText(const QStringList& failed);

} // namespace OperatorFiles

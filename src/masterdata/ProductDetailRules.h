#pragma once
// The rules of the product record editor that need no window: its text members, the
// checks made when the operator confirms, the unit list file and the default unit.
//
// The editor (CProductDetailDlg) carries the members of CProductDetailData
// (save/ProductRecord.h); its openers fill them before the modal run and read them back
// after IDOK.

#include "save/ProductRecord.h"
#include "save/SaveOutcome.h"

#include <QString>
#include <QStringList>

// The checks of 确定, in their order: the first refusal with its message (caption "提示",
// information icon), after the number test's own message in the notices where it has one.
// The name is trimmed of blanks at both ends first and stays trimmed. A picture path over
// 50 bytes only warns, through ask's Notify. Saved when every check passed.
CSaveOutcome CheckProductDetail(CProductDetailData& d, bool tradingEdition, CSaveQuestions& ask);

// The unit list "计量单位.txt" of the data folder: trimmed lines, empty ones skipped, in
// file order (a missing file is an empty list).
QStringList ReadUnitList(const QString& path);
// Appends a unit line (CR LF). False when the file cannot be written.
bool AppendUnit(const QString& path, const QString& unit);
// The units the editor's list shows: the file's, plus the product's unit as the last
// entry when no entry equals it.
QStringList UnitChoices(const QStringList& fileUnits, const QString& unit);
// 设为默认单位: g_strDefaultUnit = unit and "默认单位.txt" of the program folder holds
// exactly that text. False when the file cannot be written (the default still applies
// for this run).
bool SetDefaultUnit(const QString& appDir, const QString& unit);

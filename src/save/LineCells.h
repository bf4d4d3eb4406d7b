#pragma once
// The checks of a bill line's cells against the columns of its line table, shared by the
// sales, order and purchase saves.
//
// A text too long for its column asks (through the screen's CSaveQuestions) whether to drop
// the rest; a date or a number that the column cannot hold is refused with the cell's
// message, the line and the field. Nothing is written here.

#include "db/DbTypes.h"
#include "save/SaveOutcome.h"

#include <QString>

namespace LineCells {

// The value of one cell of line `line` (0-based): Refused for a date or a number the column
// cannot hold (the cell's message, the line, the field), else Saved. Asks nothing.
CSaveOutcome CheckValue(const CDbField& field, const QString& cell, int line);
// The length of one cell: a text too long for its column asks whether to drop the rest
// (the cell is then cut in place); Stopped when the operator refused the cut.
CSaveOutcome AskCut(const CDbField& field, QString& cell, CSaveQuestions& ask);
// Both, the value first.
CSaveOutcome CheckCell(const CDbField& field, QString& cell, int line, CSaveQuestions& ask);

// Whether the column holds numbers.
bool IsNumericKind(int type);

} // namespace LineCells

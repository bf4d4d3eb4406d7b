#pragma once
// The process timetable (工序排单时间表) without a window: per product the day after the
// release on which each of the seven production processes starts.

#include "core/Rights.h"
#include "save/SaveOutcome.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class CDbConnection;

namespace ProcessSchedule {

using Days = std::array<int, 7>;

// The rows the dialog shows: the product's row, or every row for an empty code (a code
// that is no whole number shows none).
SqlText Rows(const QString& productCode);
// Adds the product's row (型号 and 规格 copied) when it has none; nothing for an empty
// code or one that is no whole number. True when a row was added.
bool EnsureRow(CDbConnection& conn, const QString& productCode, const QString& model, const QString& spec);
// A day box: a whole number (blanks around allowed); nothing for any other text.
std::optional<int> DayOf(const QString& text);
// Checks the seven boxes: the first that is no whole number is refused with the process's
// name ("<name>:<text>数据中有非法字符!", line = the box).
CSaveOutcome CheckDays(const QStringList& boxes, const QStringList& names, Days* days);
// Writes the days into the product's row (nothing without one).
CSaveOutcome WriteDays(CDbConnection& conn, const QString& productCode, const Days& days);

} // namespace ProcessSchedule

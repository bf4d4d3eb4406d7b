#pragma once
// The one wording of a print or an export that ended without its pages or its file, for every
// screen: a file that could not be written because the disk is full (or a quota, or a file-size
// limit) is told as such, with the old file kept; any other failure to write is the command's
// own message ("Cannot   start   Excel." for a workbook, "打印任务无法开始，请检查打印机！" for a
// print); a job that failed on its own (its list could not be read) gives its reason.

#include "core/LongJob.h"

#include <QString>

enum class OutputKind { Workbook, Print };

// The command's own message of a failed output.
QString OutputFailedText(OutputKind kind);

// A writer's reason (why, empty when it gave none) as the operator is told it.
QString WriteFailureText(OutputKind kind, const QString& why);

// How a job that wrote an output ended, as the operator is told it: empty when it was done and
// written, or stopped (nothing to tell); a failed job's reason (an exception's text); else, not
// written, told: what the writer's failure was told as (WriteFailureText, or a refusal of its
// own), the command's own message when that is empty.
QString OutputFailureText(OutputKind kind, const JobOutcome& out, bool written, const QString& told);

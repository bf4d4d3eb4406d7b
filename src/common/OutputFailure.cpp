/*
 * Chooses what the operator is told when a print or an export leaves no output: a specific reason
 * where one is known, else the command's own message.
 */
#include "common/OutputFailure.h"

#include "core/AtomicFile.h"

#include <cerrno>

QString OutputFailedText(OutputKind kind)
{
    return kind == OutputKind::Workbook ? QStringLiteral("Cannot   start   Excel.")
                                        : QStringLiteral("打印任务无法开始，请检查打印机！");
}

QString WriteFailureText(OutputKind kind, const QString& why)
{
    // the writers tell a full disk in the words of AtomicFile::ErrorText(ENOSPC)
    static const QString full = AtomicFile::ErrorText(ENOSPC);
    // Looks for the disk-full words anywhere in why, since a writer may put a path around them;
    // why is then passed on whole.
    if (why.contains(full))
        return why;
    return OutputFailedText(kind);
}

QString OutputFailureText(OutputKind kind, const JobOutcome& out, bool written, const QString& told)
{
    // Tested before written: a stopped job may have written nothing, and would otherwise be
    // reported as a failure.
    if (out.Stopped())
        return {};
    if (out.Failed())
        return out.failure.isEmpty() ? OutputFailedText(kind) : out.failure;
    if (written)
        return {};
    return told.isEmpty() ? OutputFailedText(kind) : told;
}

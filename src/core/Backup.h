#pragma once
// A consistent copy of an open database, made while other workstations go on writing.
//
// The copy never reads the live file as plain bytes: the engine's online copy takes the
// committed state page by page, a few hundred pages a step, so writers are stalled for a
// step at a time and never for the whole copy; a step that finds the file busy or locked
// is retried until the wait limit. The copy is written under a temporary name beside the
// target, checked, and only then renamed to the target; on any failure the partial file
// is removed and the target is left as it was (missing, when it was missing), so the
// next attempt starts afresh.

#include <QString>

#include <functional>

class CDbConnection;

namespace Backup {

struct CopyOptions {
    int pagesPerStep = 256;
    int maxWaitMs = 30000; // longest wait for a busy or locked source, in all
    int retryPauseMs = 25;
};

// Copies the database of the connection to target (replacing it on success). Returns
// true on success; otherwise false with the reason in error (when given).
bool CopyDatabase(CDbConnection& conn, const QString& target, QString* error = nullptr,
                  const CopyOptions& options = {});

// Tests only: called after every step with the step's number (from 1) and the engine's
// result code; the value returned replaces the result code, so a test can make a write
// fail (for example with a full disk) at a chosen step. An empty hook is the default.
using StepHook = std::function<int(int step, int rc)>;
void SetStepHookForTests(StepHook hook);

} // namespace Backup

/*
 * Passes percentages from any caller to listeners through one shared notifier, created on first
 * use.
 */
#include "core/Progress.h"

CProgressNotifier& CProgressNotifier::Instance()
{
    static CProgressNotifier notifier;
    return notifier;
}

void CProgressNotifier::Report(int percent)
{
    emit Progress(percent);
}

void ReportProgress(int percent)
{
    CProgressNotifier::Instance().Report(percent);
}

#pragma once
// The screens' side of the save contract: the questions of a save asked with message boxes
// (caption "提示"), and the outcome's message shown after the save returned, outside its
// unit of work.
#include "core/MessageBox.h"
#include "save/SaveOutcome.h"

class CBoxQuestions : public CSaveQuestions {
public:
    bool Confirm(const QString& question) override { return AfxAsk(question); }
    int Choose(const QString& question) override
    {
        const int a = AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION);
        return a == IDYES ? 1 : a == IDNO ? 0 : -1;
    }
    void Notify(const QString& notice) override { AfxMessageBox(notice, MB_OK | MB_ICONINFORMATION); }
};

// Shows the outcome's notices and then its message, if it has one: a failure with the error
// icon.
inline void ShowSaveOutcome(const CSaveOutcome& outcome)
{
    for (const QString& notice : outcome.notices)
        AfxMessageBox(notice, MB_OK);
    if (outcome.message.isEmpty())
        return;
    AfxMessageBox(outcome.message, outcome.status == SaveStatus::Failed ? MB_OK | MB_ICONERROR : MB_OK);
}

#pragma once
// The screens' side of the save contract (save/SaveOutcome.h): the questions of a save asked
// with message boxes (caption "提示"), and the outcome's notices and message shown after the
// save returned, outside its unit of work.
//
// common sits beside the save layer, not above it: the two are written over the contract's
// types as template parameters, and a screen that includes save/SaveOutcome.h uses them as
// CBoxQuestions and ShowSaveOutcome.
#include "core/MessageBox.h"

#include <QString>

template <class Questions>
class TBoxQuestions : public Questions {
public:
    bool Confirm(const QString& question) override { return AfxAsk(question); }
    int Choose(const QString& question) override
    {
        const int a = AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION);
        return a == IDYES ? 1 : a == IDNO ? 0 : -1;
    }
    void Notify(const QString& notice) override { AfxMessageBox(notice, MB_OK | MB_ICONINFORMATION); }
};

class CSaveQuestions;
using CBoxQuestions = TBoxQuestions<CSaveQuestions>;

// Shows the outcome's notices and then its message, if it has one: a failure with the error
// icon.
template <class Outcome>
void ShowSaveOutcome(const Outcome& outcome)
{
    for (const QString& notice : outcome.notices)
        AfxMessageBox(notice, MB_OK);
    if (outcome.message.isEmpty())
        return;
    using Status = decltype(outcome.status);
    AfxMessageBox(outcome.message, outcome.status == Status::Failed ? MB_OK | MB_ICONERROR : MB_OK);
}

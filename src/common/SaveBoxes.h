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
    // The icons of the Yes/No and of the Yes/No/Cancel boxes; a screen whose boxes have
    // always shown other icons passes its own.
    explicit TBoxQuestions(unsigned confirmIcon = MB_ICONINFORMATION, unsigned chooseIcon = MB_ICONQUESTION)
        : m_confirmIcon(confirmIcon), m_chooseIcon(chooseIcon)
    {
    }
    bool Confirm(const QString& question) override { return AfxAsk(question, m_confirmIcon); }
    int Choose(const QString& question) override
    {
        const int a = AfxMessageBox(question, MB_YESNOCANCEL | m_chooseIcon);
        return a == IDYES ? 1 : a == IDNO ? 0 : -1;
    }
    void Notify(const QString& notice) override { AfxMessageBox(notice, MB_OK | MB_ICONINFORMATION); }

private:
    unsigned m_confirmIcon;
    unsigned m_chooseIcon;
};

class CSaveQuestions;
using CBoxQuestions = TBoxQuestions<CSaveQuestions>;

// The icon of an outcome's message by how the save ended (0: none). A screen whose boxes
// have always shown other icons passes its own.
struct SaveOutcomeIcons {
    unsigned saved = 0;   // a notice after the commit
    unsigned refused = 0; // a refusal or a stop
    unsigned failed = MB_ICONERROR;
};

// Shows the outcome's notices and then its message, if it has one, with the icon of how the
// save ended (by default: a failure with the error icon, the others without one).
template <class Outcome>
void ShowSaveOutcome(const Outcome& outcome, const SaveOutcomeIcons& icons = {})
{
    for (const QString& notice : outcome.notices)
        AfxMessageBox(notice, MB_OK);
    if (outcome.message.isEmpty())
        return;
    using Status = decltype(outcome.status);
    const unsigned icon = outcome.status == Status::Failed ? icons.failed
                          : outcome.status == Status::Saved ? icons.saved
                                                            : icons.refused;
    AfxMessageBox(outcome.message, MB_OK | icon);
}

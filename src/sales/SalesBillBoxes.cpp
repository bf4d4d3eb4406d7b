// The bill's default screen side: its handlers' questions and outcomes in message boxes.
#include "sales/SalesBill.h"

#include "common/SaveBoxes.h"

CSaveQuestions& CSalesBill::Questions()
{
    if (!m_boxQuestions)
        m_boxQuestions = std::make_unique<CBoxQuestions>();
    return *m_boxQuestions;
}

// Refusals with the information icon, failures with the warning icon, as the bill's boxes
// have always shown them.
void CSalesBill::ShowOutcome(const CSaveOutcome& outcome)
{
    ShowSaveOutcome(outcome, {0, MB_ICONINFORMATION, MB_ICONWARNING});
}

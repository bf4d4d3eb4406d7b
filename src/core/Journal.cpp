// The application's bank lookup: the journal column of an account display name among the
// account set's bank names (BankColumnOf), remembered as the bank last chosen. The journal
// itself is written by the save layer's journal writer (save/JournalWriter.h).
#include "core/BankColumn.h"
#include "core/VendaronApp.h"

QString CVendaronApp::GetBankColumn(const QString& bankName)
{
    int position = -1;
    const QString column = BankColumnOf(bankName, m_strBankName, &position);
    if (position >= 0) {
        m_strLastBankColumn = column;
        m_strLastBankName = bankName;
        m_nLastBankIndex = position;
    }
    return column;
}

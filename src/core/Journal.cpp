// Bank-account lookup: the journal column of an account display name. The journal itself
// is written by the save layer's journal writer (save/JournalWriter.h).
#include "core/VendaronApp.h"

namespace {
const char* const kBankColumns[5] = {"活期", "定期", "信用卡", "银行1", "银行2"};
} // namespace

QString CVendaronApp::GetBankColumn(const QString& bankName)
{
    if (bankName == QStringLiteral("债权") || bankName == QStringLiteral("债务"))
        return bankName;
    for (int i = 0; i < 5; ++i) {
        if (m_strBankName[i] == bankName) {
            m_strLastBankColumn = QString::fromUtf8(kBankColumns[i]);
            m_strLastBankName = bankName;
            m_nLastBankIndex = i;
            return m_strLastBankColumn;
        }
    }
    return QStringLiteral("现金");
}

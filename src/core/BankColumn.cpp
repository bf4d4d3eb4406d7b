/*
 * Finds a display name's index by linear search and returns the column at that index.
 */
#include "core/BankColumn.h"

namespace {
const char* const kBankColumns[5] = {"活期", "定期", "信用卡", "银行1", "银行2"};
} // namespace

QString BankColumnOf(const QString& name, const QString (&names)[5], int* position)
{
    if (position)
        *position = -1;
    // Takes precedence over a bank of the same name; position stays -1.
    if (name == QStringLiteral("债权") || name == QStringLiteral("债务"))
        return name;
    // The first of duplicate names wins; an empty name matches an empty entry.
    for (int i = 0; i < 5; ++i) {
        if (names[i] == name) {
            if (position)
                *position = i;
            return QString::fromUtf8(kBankColumns[i]);
        }
    }
    return QStringLiteral("现金");
}

/*
 * Fetches the telephone number from the first line of a text file in the data folder.
 */
#include "common/CustomerFirms.h"

#include "core/TextFile.h"
#include "core/VendaronApp.h"

namespace CustomerFirm {

QString OstrelPhone()
{
    bool ok = false;
    const QString phone =
        TextFile::ReadFirstLine(theApp.m_strDataDir + QStringLiteral("Ostrel电话.txt"), &ok).trimmed();
    return ok ? phone : QString();
}

} // namespace CustomerFirm

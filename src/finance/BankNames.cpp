/*
 * Keeps the five bank names in a text file: EnsureFile creates it with defaults, Read filters an
 * edited one, and Apply copies the result over the names in use.
 */
#include "finance/BankNames.h"

#include "core/Gbk.h"
#include "core/TextFile.h"

namespace BankNames {

QString FilePath(const QString& dataDir, const QString& setPrefix)
{
    return dataDir + setPrefix + QStringLiteral("银行名称.txt");
}

QByteArray DefaultBytes()
{
    return Gbk::Encode(QStringLiteral("工行\r\n农行\r\n建行\r\n中行\r\n交行"));
}

bool EnsureFile(const QString& path)
{
    // An existing file is left as it is, even an empty one.
    if (TextFile::Exists(path))
        return true;
    return TextFile::WriteBytes(path, DefaultBytes());
}

QString Refusal(const QString& name)
{
    for (const char* word : {"银行1", "银行2", "现金", "债权", "债务"})
        if (name == QString::fromUtf8(word))
            return QStringLiteral("不能用“") + name + QStringLiteral("”作银行名称！");
    return {};
}

// Refused and blank lines take no position, so 现金, A, B gives A position 0 and B position 1.
// Reading stops at the fifth accepted name; later lines are neither used nor reported.
CReading Read(const QString& path)
{
    CReading r;
    const QStringList lines = TextFile::ReadLines(path, &r.read);
    if (!r.read)
        return r;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QString refusal = Refusal(line);
        if (!refusal.isEmpty()) {
            r.refusals << refusal;
            continue;
        }
        r.names << line;
        if (r.names.size() == 5)
            break;
    }
    return r;
}

void Apply(const CReading& reading, QString (&names)[5])
{
    if (!reading.read)
        return;
    for (int i = 0; i < reading.names.size() && i < 5; ++i)
        names[i] = reading.names[i];
}

} // namespace BankNames

// Field text in and out, validation and the small database services of the
// application object.
#include "core/VendaronApp.h"

#include "core/Gbk.h"
#include "core/LoginService.h"
#include "core/OperationLog.h"
#include "core/RecordFields.h"
#include "core/WarehouseCodes.h"
#include "core/TextFile.h"
#include "db/SqlDialect.h"
#include "db/ValueText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

QString CVendaronApp::GetFieldText(const CRecordset& rs, const QString& field) const
{
    return RecordFields::Text(rs, field);
}

QString CVendaronApp::GetFieldText(const CRecordset& rs, int index) const
{
    return RecordFields::Text(rs, index);
}

QString CVendaronApp::FieldValueText(const QVariant& v, int type) const
{
    return RecordFields::TextOf(v, type);
}

QString CVendaronApp::SetFieldValue(CRecordset& rs, const QString& field, const QVariant& value)
{
    return RecordFields::Set(rs, field, value);
}

QString CVendaronApp::FieldWriteValue(const CDbField& f, const QVariant& value, QVariant* toWrite) const
{
    return RecordFields::Check(f, value, toWrite);
}

void CVendaronApp::WriteFieldValue(CRecordset& rs, const QString& field, const QVariant& value)
{
    RecordFields::Write(rs, field, value);
}

bool CVendaronApp::IsNumber(const QString& textIn, QString* refusal) const
{
    // Only a lone "-" fills in a refusal; for other texts that are no number *refusal stays as it
    // was, so the caller needs a message of its own.
    if (textIn == QLatin1String("-")) {
        if (refusal)
            *refusal = QStringLiteral("数字中只有一个'-'号");
        return false;
    }
    return ValueText::IsDecimal(textIn);
}

bool CVendaronApp::IsDate(const QString& textIn) const
{
    return RecordFields::IsDateText(textIn);
}

// Builds the code from the GBK bytes: a two-byte character gives its letter from m_pinyinIndex, or
// nothing when it is not listed, while ASCII letters are lowered and digits, '.', '-' and '_' are
// kept. Blanks and other signs drop out, so "A-1 b" gives "a-1b".
QString CVendaronApp::GetPinyinCode(const QString& text) const
{
    const QByteArray b = Gbk::Encode(text);
    QString code;
    for (int i = 0; i < b.size(); ++i) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c >= 0x80) {
            if (i + 1 < b.size()) {
                const auto c2 = static_cast<unsigned char>(b[i + 1]);
                if (c2 >= 0x80) {
                    const auto it = m_pinyinIndex.constFind(quint16((c << 8) | c2));
                    if (it != m_pinyinIndex.constEnd())
                        code += QLatin1Char(*it);
                }
            }
            // The second byte is skipped even when the character is unknown; in GBK it can lie in
            // the ASCII range and would otherwise be taken for a letter or sign of its own.
            ++i;
            if (code.size() >= 10)
                break;
            continue;
        }
        // Lower case lies 32 above upper case: 'A' is 65, 'a' is 97.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            code += QLatin1Char(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
        else if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_')
            code += QLatin1Char(char(c));
    }
    // The loop tests the length only after two-byte characters, so a long run of ASCII can pass
    // ten and is cut here.
    return code.left(10);
}

void CVendaronApp::BuildPinyinIndex()
{
    // GetPinyinCode reads only this index, so it must be rebuilt after m_arrPinyin changes.
    m_pinyinIndex.clear();
    for (const PinyinEntry& e : std::as_const(m_arrPinyin)) {
        const QByteArray ch = Gbk::Encode(e.character);
        // The key has room for exactly two bytes; ASCII characters and entries without a reading
        // are passed over.
        if (ch.size() != 2 || e.pinyin.isEmpty())
            continue;
        // The first byte goes into the high half, as in GetPinyinCode: the bytes D6 D0 give the
        // key 0xD6D0.
        const quint16 key = quint16((static_cast<unsigned char>(ch[0]) << 8) | static_cast<unsigned char>(ch[1]));
        // For a character listed with several readings the first entry decides.
        if (!m_pinyinIndex.contains(key))
            m_pinyinIndex.insert(key, char(e.pinyin[0].toLatin1()));
    }
}

bool CVendaronApp::SavePictureFile(CRecordset& rs, const QString& path)
{
    return RecordFields::SavePicture(rs, path);
}

bool CVendaronApp::TableExists(const QString& name)
{
    // False also stands for a connection that is not open and for a database error, so it does not
    // prove that the table is missing.
    if (!m_pConnection || !m_pConnection->IsOpen())
        return false;
    try {
        return m_pConnection->TableExists(name);
    } catch (const CDbException&) {
        return false;
    }
}

QString WarehouseNameOf(const QString& code, const QString& fallback)
{
    // The warehouse list has precedence, then the fixed name for "000", then the fallback; an
    // entry with code "000" therefore replaces 门店.
    QString name = fallback;
    if (code == QLatin1String("000"))
        name = QStringLiteral("门店");
    // The second bound stops the loop at MAX_WAREHOUSES even if the count is larger. The first
    // match wins.
    for (int i = 0; i < g_nWarehouseCount && i < MAX_WAREHOUSES; ++i)
        if (g_strWarehouseCode[i] == code)
            return g_strWarehouseName[i];
    return name;
}

QString CVendaronApp::GetWarehouseName(const QString& code) const
{
    return WarehouseNameOf(code, m_strWarehouseName);
}

QString WarehouseCodeOf(const QString& name, const QString& fallback)
{
    QString code = fallback;
    // Two names share the code "000", so the way back through WarehouseNameOf gives 门店 for 现进现出
    // unless the list names "000" otherwise.
    if (name == QStringLiteral("门店") || name == QStringLiteral("现进现出"))
        code = QStringLiteral("000");
    for (int i = 0; i < g_nWarehouseCount && i < MAX_WAREHOUSES; ++i)
        if (g_strWarehouseName[i] == name)
            return g_strWarehouseCode[i];
    return code;
}

QString CVendaronApp::GetWarehouseCode(const QString& name) const
{
    return WarehouseCodeOf(name, m_strWarehouseCode);
}

CSaveContext CVendaronApp::SaveContext() const
{
    // Takes the user, warehouse and rights as they are now. The connection is only borrowed and
    // pinyinCode calls back into this object, so the context must not be used after either is
    // gone.
    CSaveContext context;
    context.connection = m_pConnection.get();
    context.user = m_strUser;
    context.warehouseCode = m_strWarehouseCode;
    context.rights = g_nRights;
    context.appDir = m_strAppDir;
    context.defaultUnit = g_strDefaultUnit;
    context.pinyinCode = [this](const QString& text) { return GetPinyinCode(text); };
    context.warehouseName = m_strWarehouseName;
    return context;
}

void CVendaronApp::WriteOperationLog(const QString& oper, const QString& module, const QString& content)
{
    ::WriteOperationLog(*m_pConnection, oper, module, content);
}

// Cuts by GBK byte offsets without splitting a character. In "中文a" the characters start at 0, 2
// and 4: from 1 to 3 gives "文", since a start inside 中 moves on to the next character and a
// character that begins before to is taken whole.
QString CVendaronApp::MidBytes(const QString& text, int from, int to) const
{
    const QByteArray b = Gbk::Encode(text);
    int pos = 0;
    auto charLen = [&](int p) {
        // A lead byte at the very end counts as one byte, so the position never passes the end of
        // the array.
        return Gbk::IsLeadByte(static_cast<unsigned char>(b[p])) && p + 1 < b.size() ? 2 : 1;
    };
    while (pos < b.size() && pos < from)
        pos += charLen(pos);
    QByteArray out;
    while (pos < b.size() && pos < to) {
        const int len = charLen(pos);
        out += b.mid(pos, len);
        pos += len;
    }
    return Gbk::Decode(out);
}

bool CVendaronApp::FileExists(const QString& path) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Without a wildcard a folder counts as existing too. Wildcards are recognised only in the
    // last part of the path.
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
        return info.exists();
    const QDir dir = info.dir();
    // Hidden entries count, but "." and ".." do not, otherwise "*" would find something in an
    // empty folder.
    return !dir.entryList({name}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
}

QDateTime CVendaronApp::ParseDate(const QString& text) const
{
    // Every failure returns the epoch, the start of 1970 in UTC, which a caller cannot tell from a
    // real date with that value.
    if (!IsDate(text))
        return QDateTime::fromSecsSinceEpoch(0);
    // The time is dropped: "2024-3-5 08:30" is split into 2024, 3 and 5 and returned as midnight
    // local time.
    const QStringList parts = text.section(QLatin1Char(' '), 0, 0).split(QLatin1Char('-'));
    if (parts.size() < 3)
        return QDateTime::fromSecsSinceEpoch(0);
    const QDate d(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    if (!d.isValid())
        return QDateTime::fromSecsSinceEpoch(0);
    return QDateTime(d, QTime(0, 0));
}

int CVendaronApp::DaysInMonth(int year, int month) const
{
    // A month outside 1 to 12 gives 0 instead of a length; February gives 29 in 2024 and 28 in
    // 2023.
    if (month < 1 || month > 12)
        return 0;
    return QDate(year, month, 1).daysInMonth();
}

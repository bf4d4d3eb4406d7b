// Password hashing (libsodium Argon2id) and the password settings file.
#include "core/Passwords.h"

#include "core/TextFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <sodium.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace {

// Hash of the built-in master password, so that the program carries no clear copy of it.
const char* const kBuiltInMasterHash =
    "$argon2id$v=19$m=65536,t=2,p=1$inU8EeDvPRd9FEI1OoJjlA$zrr6irkf+i8b60YhtZE9ZmVkBcGKgv0UFEhTE0NwczY";
const char* const kBuiltInDefaultPassword = "907281";
const char* const kMasterKey = "万能密码";
const char* const kDefaultKey = "默认密码";

std::atomic<bool> g_minimalStrength{false};

void InitSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium cannot start");
    });
}

unsigned long long OpsLimit()
{
    return g_minimalStrength ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
}

size_t MemLimit()
{
    return g_minimalStrength ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

} // namespace

namespace Passwords {

void UseMinimalStrengthForTests(bool minimal)
{
    g_minimalStrength = minimal;
}

QString Hash(const QString& password)
{
    InitSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), OpsLimit(),
                          MemLimit())
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool IsHash(const QString& stored)
{
    return TextFile::TrimTrailingBlanks(stored).startsWith(QLatin1String(crypto_pwhash_STRPREFIX));
}

bool Verify(const QString& stored, const QString& typed, bool* needsRehash)
{
    if (needsRehash)
        *needsRehash = false;
    const QString value = TextFile::TrimTrailingBlanks(stored);
    const QByteArray typedUtf8 = typed.toUtf8();
    if (!IsHash(value)) {
        // a value from before hashing: plain comparison, in constant time
        const QByteArray plain = value.toUtf8();
        const bool same = plain.size() == typedUtf8.size()
                          && (plain.isEmpty() || sodium_memcmp(plain.constData(), typedUtf8.constData(), size_t(plain.size())) == 0);
        if (same && needsRehash)
            *needsRehash = true;
        return same;
    }
    InitSodium();
    const QByteArray hash = value.toLatin1();
    if (crypto_pwhash_str_verify(hash.constData(), typedUtf8.constData(),
                                 static_cast<unsigned long long>(typedUtf8.size()))
        != 0)
        return false;
    if (needsRehash)
        *needsRehash = crypto_pwhash_str_needs_rehash(hash.constData(), OpsLimit(), MemLimit()) != 0
                       && !g_minimalStrength;
    return true;
}

QString SettingsFileName()
{
    return QStringLiteral("密码设置.txt");
}

CPasswordSettings LoadSettings(const QString& dataDir)
{
    CPasswordSettings s{QString::fromLatin1(kBuiltInMasterHash), QString::fromLatin1(kBuiltInDefaultPassword),
                        SettingsState::Missing};
    const QString path = dataDir + SettingsFileName();
    if (!TextFile::Exists(path))
        return s;
    // From the first start on the file governs: what it does not turn on is off.
    s.masterHash.clear();
    const std::optional<QByteArray> read = TextFile::ReadBytes(path);
    if (!read) {
        s.state = SettingsState::Unreadable;
        return s;
    }
    const QByteArray bytes = *read;
    QStringDecoder decoder("GBK");
    const QString text = decoder.isValid() ? decoder.decode(bytes) : QString::fromLocal8Bit(bytes);
    const bool decodeError = decoder.isValid() && decoder.hasError();
    bool known = false;
    bool clearMaster = false;
    // every line end the settings files know, a lone CR (an old editor's) included
    QString lineText = text;
    lineText.replace(QLatin1String("\r\r\n"), QLatin1String("\n")).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lineText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : lineText.split(QLatin1Char('\n'))) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QString::fromUtf8(kMasterKey)) {
            s.masterHash = value;
            clearMaster = !value.isEmpty() && !IsHash(value);
            known = true;
        } else if (key == QString::fromUtf8(kDefaultKey)) {
            s.defaultPassword = value;
            known = true;
        }
    }
    if (decodeError || (!known && !text.trimmed().isEmpty())) {
        // not GBK text (saved as UTF-8, for example): the master password stays off
        s.masterHash.clear();
        s.defaultPassword = QString::fromLatin1(kBuiltInDefaultPassword);
        s.state = SettingsState::Undecodable;
        return s;
    }
    s.state = SettingsState::Ok;
    if (clearMaster) {
        s.masterHash = Hash(s.masterHash);
        SaveSettings(dataDir, s);
    }
    return s;
}

QString PrepareSettings(const QString& dataDir)
{
    const CPasswordSettings s = LoadSettings(dataDir);
    switch (s.state) {
    case SettingsState::Missing:
        // the first start writes the built-in setting, which governs from then on
        SaveSettings(dataDir, s);
        return {};
    case SettingsState::Unreadable:
        return QStringLiteral("无法读取“%1”，万能密码已停用。\r\n请管理员检查该文件。").arg(dataDir + SettingsFileName());
    case SettingsState::Undecodable:
        return QStringLiteral("“%1”不是GBK编码的设置文件，万能密码已停用。\r\n请管理员检查该文件。")
            .arg(dataDir + SettingsFileName());
    case SettingsState::Ok:
        break;
    }
    return {};
}

bool SaveSettings(const QString& dataDir, const CPasswordSettings& settings)
{
    QString master = settings.masterHash.trimmed();
    if (!master.isEmpty() && !IsHash(master))
        master = Hash(master);
    return TextFile::WriteLines(dataDir + SettingsFileName(),
                                {QString::fromUtf8(kMasterKey) + QLatin1Char('=') + master,
                                 QString::fromUtf8(kDefaultKey) + QLatin1Char('=') + settings.defaultPassword},
                                LineEnd::CrLf);
}

bool IsMasterPassword(const QString& dataDir, const QString& typed)
{
    const CPasswordSettings s = LoadSettings(dataDir);
    if (s.masterHash.isEmpty() || !IsHash(s.masterHash))
        return false;
    return Verify(s.masterHash, typed);
}

QString DefaultPassword(const QString& dataDir)
{
    return LoadSettings(dataDir).defaultPassword;
}

} // namespace Passwords

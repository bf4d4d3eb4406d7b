// Password hashing (libsodium Argon2id) and the password settings file.
#include "core/Passwords.h"

#include "core/AtomicFile.h"
#include "core/Gbk.h"
#include "core/ServerFiles.h"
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

// The hash that older versions wrote as the master password at their first start, the same
// in every installation: recognised so that it is removed, never accepted.
const char* const kFormerBuiltInMasterHash =
    "$argon2id$v=19$m=65536,t=2,p=1$inU8EeDvPRd9FEI1OoJjlA$zrr6irkf+i8b60YhtZE9ZmVkBcGKgv0UFEhTE0NwczY";
// Stands in whenever the file gives no usable default: file absent, unreadable or undecodable, or
// key missing. A key present with nothing after "=" gives an empty default instead.
const char* const kBuiltInDefaultPassword = "907281";
const char* const kMasterKey = "万能密码";
const char* const kDefaultKey = "默认密码";

// Read anew by OpsLimit, MemLimit and Verify, so a switch affects the next call; atomic, so that
// switching on one thread while another hashes is no data race.
std::atomic<bool> g_minimalStrength{false};

// Must run before libsodium hashes or verifies. sodium_init returns 1 when it already ran, so only
// a negative result is a failure; when the lambda throws, call_once leaves the flag unset and the
// next call tries again.
void InitSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium cannot start");
    });
}

// Hash and the rehash test in Verify both take their limits from here and from MemLimit; with
// different sources each fresh hash would be reported as outdated.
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

// The salt is random, so hashing one password twice gives two different texts: compare through
// Verify, never with ==. The result carries its own salt and limits and ends with a zero inside
// the buffer.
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

// Looks at the prefix only. A damaged hash still counts as a hash and then fails in Verify,
// instead of being compared as plain text.
bool IsHash(const QString& stored)
{
    return TextFile::TrimTrailingBlanks(stored).startsWith(QLatin1String(crypto_pwhash_STRPREFIX));
}

bool Verify(const QString& stored, const QString& typed, bool* needsRehash)
{
    if (needsRehash)
        *needsRehash = false;
    // Only the stored side loses its trailing blanks; a blank typed at the end of a password
    // counts.
    const QString value = TextFile::TrimTrailingBlanks(stored);
    const QByteArray typedUtf8 = typed.toUtf8();
    if (!IsHash(value)) {
        // a value from before hashing: plain comparison, in constant time
        const QByteArray plain = value.toUtf8();
        // sodium_memcmp needs equal lengths, so the sizes are compared first. Two empty values
        // match, which is why IsMasterPassword rules out an empty hash before it calls Verify.
        const bool same = plain.size() == typedUtf8.size()
                          && (plain.isEmpty() || sodium_memcmp(plain.constData(), typedUtf8.constData(), size_t(plain.size())) == 0);
        if (same && needsRehash)
            *needsRehash = true;
        return same;
    }
    InitSodium();
    const QByteArray hash = value.toLatin1();
    // The limits are read from the hash itself, so hashes made at another strength still verify.
    if (crypto_pwhash_str_verify(hash.constData(), typedUtf8.constData(),
                                 static_cast<unsigned long long>(typedUtf8.size()))
        != 0)
        return false;
    // Nonzero when the hash was made with limits other than the current ones; at the lowered
    // strength nothing is reported, so stored hashes are not replaced by weaker ones.
    if (needsRehash)
        *needsRehash = crypto_pwhash_str_needs_rehash(hash.constData(), OpsLimit(), MemLimit()) != 0
                       && !g_minimalStrength;
    return true;
}

QString SettingsFileName()
{
    return QStringLiteral("密码设置.txt");
}

// Starts from a result without a master password and lets the file fill it in, so each early
// return leaves the master password off. Callers read the file anew each time, and an edit
// therefore counts without a restart.
CPasswordSettings LoadSettings(const QString& appDir)
{
    CPasswordSettings s{QString(), QString::fromLatin1(kBuiltInDefaultPassword), SettingsState::Missing};
    const QString path = appDir + SettingsFileName();
    // a file of the server's shared folder is the server's, not the workstation's setting
    if (ServerFiles::Handles(path)) {
        s.state = SettingsState::Unreadable;
        return s;
    }
    if (!QFileInfo::exists(path))
        return s;
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        s.state = SettingsState::Unreadable;
        return s;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder("GBK");
    // Without a GBK codec the system's local encoding is used, and decoding errors then go
    // unnoticed.
    const QString text = decoder.isValid() ? decoder.decode(bytes) : QString::fromLocal8Bit(bytes);
    const bool decodeError = decoder.isValid() && decoder.hasError();
    bool known = false;
    bool clearMaster = false;
    // every line end the settings files know, a lone CR (an old editor's) included
    QString lineText = text;
    // The longest form goes first, so that "\r\r\n" becomes one line end and not two.
    lineText.replace(QLatin1String("\r\r\n"), QLatin1String("\n")).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lineText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : lineText.split(QLatin1Char('\n'))) {
        // Only the first "=" separates: a hash contains more of them, as in
        // "$argon2id$v=19$m=65536", and must stay whole in the value.
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QString::fromUtf8(kMasterKey)) {
            s.masterHash = value;
            // Set again for each master line, as the hash is, so with a repeated key the last line
            // decides both.
            clearMaster = !value.isEmpty() && !IsHash(value);
            known = true;
        } else if (key == QString::fromUtf8(kDefaultKey)) {
            s.defaultPassword = value;
            known = true;
        }
    }
    // A file of blanks only is not an error: it ends as Ok with the built-in default and no master
    // password.
    if (decodeError || (!known && !text.trimmed().isEmpty())) {
        // not GBK text (saved as UTF-8, for example): the master password stays off
        s.masterHash.clear();
        s.defaultPassword = QString::fromLatin1(kBuiltInDefaultPassword);
        s.state = SettingsState::Undecodable;
        return s;
    }
    s.state = SettingsState::Ok;
    // Cleared only in the returned settings; PrepareSettings rewrites the file when it sees this
    // state.
    if (s.masterHash == QLatin1String(kFormerBuiltInMasterHash)) {
        s.masterHash.clear();
        s.state = SettingsState::FormerBuiltIn;
    } else if (clearMaster) {
        // Hashed before saving, so that the caller gets the same hash as the file and SaveSettings
        // does not hash it again. If the write fails, the clear text stays in the file and the
        // next load repeats the step.
        s.masterHash = Hash(s.masterHash);
        SaveSettings(appDir, s);
    }
    return s;
}

// Unreadable and undecodable files are reported but never overwritten, so the administrator can
// still recover their content.
QString PrepareSettings(const QString& appDir)
{
    const QString path = appDir + SettingsFileName();
    const CPasswordSettings s = LoadSettings(appDir);
    switch (s.state) {
    case SettingsState::Missing:
        // the first start writes the file without a master password, for the administrator
        // to find and fill in when he wants one
        SaveSettings(appDir, s);
        return {};
    case SettingsState::Unreadable:
        return QStringLiteral("无法读取“%1”，万能密码已停用。\r\n请管理员检查该文件。").arg(path);
    case SettingsState::Undecodable:
        return QStringLiteral("“%1”不是GBK编码的设置文件，万能密码已停用。\r\n请管理员检查该文件。").arg(path);
    case SettingsState::FormerBuiltIn:
        if (!SaveSettings(appDir, s))
            return QStringLiteral("“%1”中旧版程序自带的万能密码(每套程序都一样)已不再有效，但文件无法改写。\r\n"
                                  "请管理员检查该文件。")
                .arg(path);
        return QStringLiteral("旧版程序自带的万能密码(每套程序都一样)已停用。\r\n"
                              "需要万能密码时，请管理员在“%1”中设置自己的万能密码。")
            .arg(path);
    case SettingsState::Ok:
        break;
    }
    return {};
}

bool SaveSettings(const QString& appDir, const CPasswordSettings& settings)
{
    const QString path = appDir + SettingsFileName();
    if (ServerFiles::Handles(path))
        return false;
    QString master = settings.masterHash.trimmed();
    if (!master.isEmpty() && !IsHash(master))
        master = Hash(master);
    const QString text = QString::fromUtf8(kMasterKey) + QLatin1Char('=') + master + QStringLiteral("\r\n")
                         + QString::fromUtf8(kDefaultKey) + QLatin1Char('=') + settings.defaultPassword
                         + QStringLiteral("\r\n");
    // Tested before the write, so a default password with a character outside GBK leaves the old
    // file untouched.
    if (!Gbk::CanEncode(text))
        return false;
    // the workstation's own file, the owner's only
    return AtomicFile::Write(path, Gbk::Encode(text), nullptr, 0600);
}

bool IsMasterPassword(const QString& appDir, const QString& typed)
{
    const CPasswordSettings s = LoadSettings(appDir);
    // An empty value would match an empty typed password in Verify.
    if (s.masterHash.isEmpty() || !IsHash(s.masterHash))
        return false;
    return Verify(s.masterHash, typed);
}

// Goes through LoadSettings, so even this query may rewrite a file holding a clear master
// password.
QString DefaultPassword(const QString& appDir)
{
    return LoadSettings(appDir).defaultPassword;
}

} // namespace Passwords

#pragma once
// Operator passwords: stored as salted Argon2id hashes (libsodium's crypto_pwhash_str
// format, "$argon2id$…"), never in the clear. A stored value that is not such a hash
// (a row written by an older program or imported) is compared as plain text once; the
// login then replaces it by its hash.
//
// The password settings ("密码设置.txt" in the program folder, the workstation's own home,
// GBK, one "key=value" a line):
//   万能密码=<hash>    the master password, accepted for every operator at login, 管理员
//                      included; empty turns it off; a clear text put here by hand by the
//                      administrator is replaced by its hash the next time the file is read
//   默认密码=907281    the password of new operators and of the first administrator
// There is no master password unless the administrator sets one: the first start writes
// the file with an empty master password and the default password 907281. A file that
// cannot be read, or that is not GBK text (saved as UTF-8, say), also means no master
// password, and the start-up tells the administrator. A missing default key means 907281.
// The hash that older versions wrote at their first start (the same built-in password in
// every installation) is no master password: the start-up removes it and says so.
// The file is never one of the server's shared files (the data folder of network mode):
// a path that the server serves is neither read nor written.

#include <QString>

namespace Passwords {

// The salted hash of a password (throws std::runtime_error when out of memory).
QString Hash(const QString& password);
// True when the stored text is a hash made by Hash.
bool IsHash(const QString& stored);
// Compares a typed password with a stored value: a hash is verified; any other value is
// compared as plain text after removing its trailing blanks. needsRehash (when given)
// is set when the password matched but the stored value should be replaced by a fresh
// hash (plain text, or a hash made with weaker settings).
bool Verify(const QString& stored, const QString& typed, bool* needsRehash = nullptr);

// Hash strength. Tests lower it to the library's minimum to run fast; the program
// always uses the interactive strength.
void UseMinimalStrengthForTests(bool minimal);

// ---- Settings ----------------------------------------------------------------------------
QString SettingsFileName(); // "密码设置.txt"

enum class SettingsState { Ok, Missing, Unreadable, Undecodable, FormerBuiltIn };

struct CPasswordSettings {
    QString masterHash;      // empty: no master password
    QString defaultPassword; // shown in the login box, given to new operators
    SettingsState state = SettingsState::Ok;
};

// Reads the settings of the program folder (ending with "/"); rewrites the file when it
// held the master password in the clear.
CPasswordSettings LoadSettings(const QString& appDir);
// The start-up's step: writes the file (no master password) when it is missing; returns
// the message for the administrator when the file cannot be read or decoded, or when it
// held the former built-in master password, which is removed (empty otherwise).
QString PrepareSettings(const QString& appDir);
// Writes the settings file (the master password is hashed when given in the clear).
bool SaveSettings(const QString& appDir, const CPasswordSettings& settings);
// True when a master password is configured and the typed text is it.
bool IsMasterPassword(const QString& appDir, const QString& typed);
QString DefaultPassword(const QString& appDir);

} // namespace Passwords

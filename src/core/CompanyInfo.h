#pragma once
// The company information kept in the data folder D: the company title, the whole
// content of D + "Info.txt" (GBK, no line end; the start-up reads its first line), and
// the address in D + "公司地址.txt" (GBK, lines separated by CR LF, no line end added).
// Only the administrator may change them.

#include <QString>

namespace CompanyInfo {

struct Info {
    QString name;    // the company title
    QString address; // the non-empty lines of the address, each followed by "\r\n"
};

// What the dialog shows when it opens: the first line of "Info.txt" replaces the
// opener's name (kept when the file cannot be read); the address file's non-empty lines.
Info Load(const QString& dataDir, const QString& openerName);

// The exact bytes written for a title and an address ("\n" or "\r\n" between lines;
// either becomes CR LF).
QByteArray NameBytes(const QString& name);
QByteArray AddressBytes(const QString& address);

// 确定: checks the right and the texts, then writes both files. Empty on success, else
// the message to show; on a refusal nothing is written.
QString Save(const QString& dataDir, const QString& name, const QString& address, int rights);

} // namespace CompanyInfo

/*
 * Checks the server address an operator types and stores it in two files beside the program.
 * SaveNetworkSettings runs the sequence: right, text check, trimming, connection file, address
 * file, and returns at the first step that fails. CheckServerText sorts the text by brackets and
 * number of colons into IPv6, host with port or plain host, and hands the pieces to the small
 * predicates above it. The write functions do no checking themselves. appDir is joined to the file
 * names as it is, so it must end with a separator.
 */
#include "core/NetworkSettings.h"
#include "core/AtomicFile.h"

#include "core/Gbk.h"
#include "core/Rights.h"
#include "core/TextFile.h"

#include <QHostAddress>
#include <QUrl>

namespace NetworkSettings {

namespace {

const QString kServerFile = QStringLiteral("服务器IP.txt");
const QString kDataLinkFile = QStringLiteral("DataSql.UDL");

QString BadAddressText()
{
    return QStringLiteral("服务器地址不正确！\r\n请填写服务器的机器名或IP地址，需要时加“:端口”，"
                          "例如 192.168.1.10 或 server:5432。\r\n数据库在本机上请不要填写。");
}

bool IsPort(const QString& text)
{
    // Five characters at most keeps toInt far from overflow; the range test below then refuses 0
    // and 65536. Leading zeros pass, so "00080" counts as port 80.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

// A DNS or workstation name: labels of letters, digits and inner hyphens, separated by
// single dots (one final dot allowed); letters may be Chinese (an internationalised name).
bool IsHostName(const QString& host)
{
    QString name = host;
    // Only one final dot is taken off: "server." passes, while "server.." leaves an empty label
    // and is refused below.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty())
        return false;
    const QStringList labels = name.split(QLatin1Char('.'));
    // Cleared by the first letter in any label. Hyphens and underscores skip the test, so "10-20"
    // still counts as numeric and is refused.
    bool allNumeric = true;
    for (const QString& label : labels) {
        if (label.isEmpty() || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label) {
            if (c == QLatin1Char('-') || c == QLatin1Char('_'))
                continue;
            // Characters outside the 16-bit range arrive as surrogate pairs and are refused here,
            // since a single half cannot be classified as a letter.
            if (c.isSurrogate() || !c.isLetterOrNumber())
                return false;
            if (!c.isDigit())
                allNumeric = false;
        }
    }
    // a dotted run of numbers that is no IPv4 address ("1.2.3.400") is a mistyped address
    if (allNumeric)
        return false;
    // The length limit applies to the encoded form, in which a Chinese label grows to its "xn--"
    // spelling; an empty result means the name cannot be encoded.
    const QByteArray ace = QUrl::toAce(name);
    return !ace.isEmpty() && ace.size() <= 253;
}

bool IsIpv4(const QString& host)
{
    QHostAddress a;
    if (!a.setAddress(host) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    // QHostAddress also takes "10.1" and "0x0a.0.0.1"; only the dotted four-number form is meant
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return false;
        // isDigit also accepts digits of other scripts, such as full-width ones, so the ASCII
        // limit is tested as well.
        for (QChar c : p)
            if (!c.isDigit() || c.unicode() > 0x7F)
                return false;
    }
    return true;
}

bool IsIpv6(const QString& host)
{
    // The colon test keeps IPv4 forms out, and the percent test refuses addresses with a zone such
    // as "fe80::1%eth0".
    if (!host.contains(QLatin1Char(':')) || host.contains(QLatin1Char('%')))
        return false;
    QHostAddress a;
    return a.setAddress(host) && a.protocol() == QAbstractSocket::IPv6Protocol;
}

bool IsHost(const QString& host)
{
    return IsIpv4(host) || IsHostName(host);
}

} // namespace

QString NormalizeServerText(const QString& text)
{
    return text.trimmed();
}

QString CheckServerText(const QString& input)
{
    const QString text = NormalizeServerText(input);
    if (text.isEmpty())
        return {};
    // The ends are already trimmed, so this catches blanks inside the text and invisible
    // characters, such as a zero-width space pasted along with an address.
    for (QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return BadAddressText();
    // The address file is stored in GBK; a character that does not survive the round trip would be
    // read back as a different server name.
    if (Gbk::Decode(Gbk::Encode(text)) != text)
        return BadAddressText();
    if (text.startsWith(QLatin1Char('['))) { // [IPv6]:port or [IPv6]
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return BadAddressText();
        // For "[fe80::1]:5432" close is 8, so host is the 7 characters "fe80::1" and rest is
        // ":5432".
        const QString host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!IsIpv6(host))
            return BadAddressText();
        if (rest.isEmpty() || (rest.startsWith(QLatin1Char(':')) && IsPort(rest.mid(1))))
            return {};
        return BadAddressText();
    }
    const qsizetype colons = text.count(QLatin1Char(':'));
    // Without brackets a port cannot be told from the last group, so "fe80::1:5432" is taken whole
    // as an address.
    if (colons > 1)
        return IsIpv6(text) ? QString() : BadAddressText();
    if (colons == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        // Both sides must be present: ":5432" fails as a host and "server:" fails as a port.
        return IsHost(text.left(colon)) && IsPort(text.mid(colon + 1)) ? QString() : BadAddressText();
    }
    return IsHost(text) ? QString() : BadAddressText();
}

QString ReadServerText(const QString& appDir)
{
    return TextFile::ReadFirstLine(appDir + kServerFile);
}

bool WriteServerFile(const QString& appDir, const QString& server)
{
    return TextFile::WriteText(appDir + kServerFile, server);
}

QByteArray DataLinkBytes(const QString& server)
{
    // The server goes into the quoted connection string unescaped. This relies on CheckServerText
    // having run, which lets no quote, semicolon or blank through.
    const QString text = QStringLiteral("[oledb]\r\n")
                       + QStringLiteral("; Everything after this line is an OLE DB initstring\r\n")
                       + QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;Extended "
                                        "Properties=\"Driver={Sql Server};Server=")
                       + server + QStringLiteral(";Database=QelvoSQL;UID=sa;\"\r\n");
    QByteArray bytes;
    bytes.reserve(2 + text.size() * 2);
    bytes.append(char(0xFF)).append(char(0xFE));
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Low byte first, as the FF FE mark announces: 中 (U+4E2D) is written as 2D 4E.
        bytes.append(char(u & 0xFF)).append(char(u >> 8));
    }
    return bytes;
}

bool WriteDataLinkFile(const QString& appDir, const QString& server)
{
    return AtomicFile::Write(appDir + kDataLinkFile, DataLinkBytes(server));
}

QString SaveNetworkSettings(const QString& appDir, const QString& input, int rights, bool beforeLogin)
{
    // beforeLogin skips the right check because no operator, and so no rights value, exists yet.
    if (!beforeLogin && !IsAdministrator(rights))
        return NoRightText();
    const QString bad = CheckServerText(input);
    if (!bad.isEmpty())
        return bad;
    // CheckServerText trims its own copy, so the text is trimmed again here; both files then
    // receive exactly the form that was checked. An empty text passes and is written too, which
    // selects local mode.
    const QString server = NormalizeServerText(input);
    // the connection file first: when it fails, the server address (which decides the
    // next start) is still the old one
    if (!WriteDataLinkFile(appDir, server))
        return QStringLiteral("文件存盘失败：") + appDir + kDataLinkFile;
    if (!WriteServerFile(appDir, server))
        return QStringLiteral("文件存盘失败：") + appDir + kServerFile;
    return {};
}

} // namespace NetworkSettings

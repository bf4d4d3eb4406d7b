/*
 * Loads and saves the company title and address as two GBK text files. Save refuses before writing
 * if the right is missing, the title has a line break or a character would be lost in GBK; only
 * then are both texts turned into bytes and handed over together.
 */
#include "core/CompanyInfo.h"

#include "core/Gbk.h"
#include "core/Rights.h"
#include "core/TextFile.h"

namespace CompanyInfo {

namespace {

const QString kInfoFile = QStringLiteral("Info.txt");
const QString kAddressFile = QStringLiteral("公司地址.txt");

// Collects, each once, the characters that GBK cannot give back unchanged.
QString Unencodable(const QString& text)
{
    QString bad;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is tested as one character, since neither half can be converted alone.
        const qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, len);
        if (Gbk::Decode(Gbk::Encode(ch)) != ch && !bad.contains(ch))
            bad += ch;
        i += len - 1;
    }
    return bad;
}

} // namespace

Info Load(const QString& dataDir, const QString& openerName)
{
    Info info;
    bool ok = false;
    const QString first = TextFile::ReadFirstLine(dataDir + kInfoFile, &ok);
    info.name = ok ? first : openerName;
    for (const QString& line : TextFile::ReadLines(dataDir + kAddressFile)) {
        if (line.isEmpty())
            continue;
        info.address += line + QStringLiteral("\r\n");
    }
    return info;
}

QByteArray NameBytes(const QString& name)
{
    return Gbk::Encode(name);
}

QByteArray AddressBytes(const QString& address)
{
    QString text = address;
    // Every line end is first reduced to "\n" and then expanded; expanding "\n" directly would
    // turn an existing "\r\n" into "\r\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return Gbk::Encode(text);
}

QString Save(const QString& dataDir, const QString& name, const QString& address, int rights)
{
    if (!IsAdministrator(rights))
        return NoRightText();
    if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
        return QStringLiteral("公司名称只能有一行!");
    const QString bad = Unencodable(name + address);
    if (!bad.isEmpty())
        return QStringLiteral("文本中有不能存盘的字符：") + bad;
    // the name and the address together, or neither (a full disk, a server that refused)
    QString why;
    if (!TextFile::WriteTogether({{dataDir + kInfoFile, NameBytes(name)}, {dataDir + kAddressFile, AddressBytes(address)}},
                                 &why))
        return QStringLiteral("文件存盘失败：") + why;
    return {};
}

} // namespace CompanyInfo

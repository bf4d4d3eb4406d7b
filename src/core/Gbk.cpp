#include "core/Gbk.h"

#include <QStringDecoder>
#include <QStringList>
#include <QVector>
#include <QStringEncoder>

namespace Gbk {

QByteArray Encode(const QString& text)
{
    // opening the converter costs more than encoding a name: each thread keeps its own
    thread_local QStringEncoder enc("GBK");
    if (!enc.isValid())
        return text.toLocal8Bit();
    enc.resetState();
    return enc.encode(text);
}

namespace {

QString DecodeWithConverter(const QByteArray& bytes)
{
    QStringDecoder dec("GBK");
    if (!dec.isValid())
        return QString::fromLocal8Bit(bytes);
    return dec.decode(bytes);
}

// Every two-byte character, decoded once by the converter: index (lead << 8 | trail),
// 0 for a pair that does not decode to exactly one character.
const QVector<char16_t>& PairTable()
{
    static const QVector<char16_t> table = [] {
        QVector<char16_t> t(0x10000, 0);
        QByteArray all;
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                all.append(char(lead));
                all.append(char(trail));
                all.append('\n');
            }
        const QStringList decoded = DecodeWithConverter(all).split(QLatin1Char('\n'));
        int i = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail, ++i) {
                if (i < decoded.size() && decoded[i].size() == 1 && decoded[i][0] != QChar(QChar::ReplacementCharacter))
                    t[(lead << 8) | trail] = decoded[i][0].unicode();
            }
        return t;
    }();
    return table;
}

} // namespace

QString Decode(const QByteArray& bytes)
{
    // ASCII and well-formed pairs through the table; anything else through the converter,
    // which decides how odd bytes read
    const QVector<char16_t>& table = PairTable();
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* o = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            o[n++] = QChar(b);
            continue;
        }
        if (b == 0x80 || b == 0xFF || i + 1 >= bytes.size())
            return DecodeWithConverter(bytes);
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        const char16_t c = table[(b << 8) | t];
        if (!c)
            return DecodeWithConverter(bytes);
        o[n++] = QChar(c);
        ++i;
    }
    out.truncate(n);
    return out;
}

bool CanEncode(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return Decode(Encode(text)) == text;
    return true;
}

int ByteLength(const QString& text)
{
    return int(Encode(text).size());
}

QString LeftBytes(const QString& text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    // a GBK character takes at most two bytes: a short text fits without encoding it
    static const bool gbk = QStringEncoder("GBK").isValid();
    if (gbk && text.size() * 2 <= maxBytes)
        return text;
    const QByteArray b = Encode(text);
    if (b.size() <= maxBytes)
        return text;
    int pos = 0;
    while (pos < b.size()) {
        const int len = IsLeadByte(static_cast<unsigned char>(b[pos])) && pos + 1 < b.size() ? 2 : 1;
        if (pos + len > maxBytes)
            break;
        pos += len;
    }
    return Decode(b.left(pos));
}

} // namespace Gbk

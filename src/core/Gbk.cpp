#include "core/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Gbk {

QByteArray Encode(const QString& text)
{
    QStringEncoder enc("GBK");
    if (!enc.isValid())
        return text.toLocal8Bit();
    return enc.encode(text);
}

QString Decode(const QByteArray& bytes)
{
    QStringDecoder dec("GBK");
    if (!dec.isValid())
        return QString::fromLocal8Bit(bytes);
    return dec.decode(bytes);
}

int ByteLength(const QString& text)
{
    return int(Encode(text).size());
}

QString LeftBytes(const QString& text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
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

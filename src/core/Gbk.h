#pragma once
// GBK text: the code page of every settings file and of the byte limits that screens
// enforce (a Chinese character counts two bytes).

#include <QByteArray>
#include <QString>

namespace Gbk {

QByteArray Encode(const QString& text);
QString Decode(const QByteArray& bytes);
// True when every character of the text has a GBK form (others would be stored as "?").
bool CanEncode(const QString& text);
// Length of the text in GBK bytes.
int ByteLength(const QString& text);
// True when the byte starts a two-byte GBK character.
inline bool IsLeadByte(unsigned char b) { return b >= 0x81 && b != 0xFF; }
// The longest start of the text that fits in maxBytes GBK bytes, never splitting a
// two-byte character.
QString LeftBytes(const QString& text, int maxBytes);

} // namespace Gbk

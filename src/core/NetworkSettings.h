#pragma once
// The workstation's network settings: the server address file "服务器IP.txt" that the
// start-up reads to choose local or server mode, and the connection file "DataSql.UDL"
// written beside it for other tools (the program itself never reads it).
//
// A server text is a host name, an IPv4 address or an IPv6 address, optionally followed
// by ":port" (IPv6 with a port in brackets: "[fe80::1]:5432"); the empty text means local
// mode. Anything else is refused before a file is written.

#include <QByteArray>
#include <QString>

namespace NetworkSettings {

// Empty when the text is acceptable (after removing blanks at both ends), else the
// message to show.
QString CheckServerText(const QString& text);
// The text as it is stored: blanks at both ends removed.
QString NormalizeServerText(const QString& text);

// The first line of P + "服务器IP.txt" (empty when the file is missing).
QString ReadServerText(const QString& appDir);
// P + "服务器IP.txt": the text as the whole file, GBK, without a line end.
bool WriteServerFile(const QString& appDir, const QString& server);

// The exact bytes of "DataSql.UDL" for a server text: UTF-16LE with the byte-order mark,
// no terminating zero.
QByteArray DataLinkBytes(const QString& server);
bool WriteDataLinkFile(const QString& appDir, const QString& server);

// 确定 of the network settings box: checks the right (administrator, unless no operator
// is logged in yet: the start-up offers the box when the server cannot be reached) and
// the text, then writes "DataSql.UDL" and "服务器IP.txt". Empty on success, else the
// message to show; on a refusal nothing is written, and a failed write leaves the
// server address file as it was.
QString SaveNetworkSettings(const QString& appDir, const QString& text, int rights, bool beforeLogin);

} // namespace NetworkSettings

/*
 * PrintTo overloads that gtest finds by argument-dependent lookup, so they must stay in the global
 * namespace with the Qt types. Quotes make empty strings visible, and the type name tells a
 * QVariant holding 1 from one holding "1".
 */
#pragma once
// Readable test failure output for Qt values.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }
inline void PrintTo(const QVariant& v, std::ostream* os) { *os << v.typeName() << '(' << v.toString().toStdString() << ')'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << "QByteArray(\"" << b.toStdString() << "\")"; }
inline void PrintTo(QChar c, std::ostream* os) { *os << '\'' << QString(c).toStdString() << '\''; }

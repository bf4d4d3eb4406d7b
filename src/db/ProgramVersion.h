#pragma once
// The version of this build, as each program file of it carries it in its bytes (vendaron and
// the query program beside it alike): the update compares the published programs and the
// running one by what they are, and the main program tells a query program of another
// version as such.
#include <QByteArray>
#include <QString>

// The version of this build (the project version), as the program file carries it.
QString ProgramVersion();
// The bytes by which a program file carries its version.
QByteArray ProgramVersionMark(const QString& version);
// The version a program file carries; empty when it carries none or cannot be read.
QString ProgramFileVersion(const QString& path);

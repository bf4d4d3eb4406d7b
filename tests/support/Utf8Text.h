#pragma once
// The tests' texts are written in UTF-8 in their sources: U("床垫") is the QString of one.

#include <QString>

inline QString U(const char* s)
{
    return QString::fromUtf8(s);
}

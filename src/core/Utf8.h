#pragma once
// A text written in the sources (UTF-8) as a QString: T("销售单").
#include <QString>

inline QString T(const char* s)
{
    return QString::fromUtf8(s);
}

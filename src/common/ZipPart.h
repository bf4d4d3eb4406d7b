#pragma once
// One part of a zip package (a workbook's XML parts) read whole through libzip.

#include <QByteArray>
#include <QString>

#include <zip.h>

// The bytes of the part called name (matched without regard to case); ok false when the
// part is missing, unreadable or larger than maxBytes.
QByteArray ReadZipPart(zip_t* zip, const QString& name, zip_uint64_t maxBytes, bool* ok);

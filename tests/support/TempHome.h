#pragma once
// A temporary home folder for one test, removed afterwards.
#include <QString>
#include "support/QtPrinters.h"
#include <QTemporaryDir>

class CTempHome {
public:
    CTempHome();
    ~CTempHome(); // drops the server databases of the folder's files (tests on pg)
    // Path with a trailing "/".
    QString Dir() const { return m_dir.path() + QLatin1Char('/'); }
    QString File(const QString& name) const { return Dir() + name; }
    // Writes raw bytes to a file in the folder.
    void WriteBytes(const QString& name, const QByteArray& bytes) const;
    QByteArray ReadBytes(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

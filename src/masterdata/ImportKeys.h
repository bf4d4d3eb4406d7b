#pragma once
// The records of a table by the texts of a few columns, read once for an import, so that each
// row of a sheet finds its record by its key instead of searching the whole table. A record is
// found by its texts as stored (a null text as an empty one), else by its texts loosened the
// way the import says (the blanks a sheet's cells lose taken off both sides alike). The texts
// compare without regard to the case of A to Z, as the tables declare these columns, on either
// engine. Of two records with the same texts the one with the lower key is found.
#include "db/Connection.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class CImportKeys {
public:
    using Loosen = QString (*)(QString text);
    CImportKeys(CDbConnection& conn, const QString& table, const QString& keyField, const QStringList& fields,
                Loosen loosen);

    // The key of the record of texts (one text per field), null when there is none.
    QVariant Find(const QStringList& texts) const;
    // A record stored since the keys were read: found by its texts from now on.
    void Add(const QStringList& texts, const QVariant& key);

private:
    QString Joined(const QStringList& texts, bool loosened) const;

    Loosen m_loosen;
    QHash<QString, QVariant> m_exact, m_loose;
};

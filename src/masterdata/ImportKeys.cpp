/*
 * Fills two lookup tables from one read, keyed by the texts as stored and by the loosened texts.
 * Find() tries them in that order, and Joined() builds the keys for filling and searching alike,
 * so both sides match.
 */
#include "masterdata/ImportKeys.h"

#include "db/Recordset.h"

CImportKeys::CImportKeys(CDbConnection& conn, const QString& table, const QString& keyField,
                         const QStringList& fields, Loosen loosen)
    : m_loosen(loosen)
{
    CRecordset rs;
    // The order matters: Add() keeps the first record of equal texts, so ascending keys let the
    // lowest win.
    rs.OpenReadOnly(conn, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(keyField, fields.join(QStringLiteral(", ")), table));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList texts;
        // Column 0 is the key, so the texts start at column 1.
        for (int i = 1; i <= fields.size(); ++i)
            texts << rs.GetValue(i).toString();
        Add(texts, rs.GetValue(0));
    }
}

QVariant CImportKeys::Find(const QStringList& texts) const
{
    const auto exact = m_exact.constFind(Joined(texts, false));
    if (exact != m_exact.constEnd())
        return *exact;
    return m_loose.value(Joined(texts, true));
}

void CImportKeys::Add(const QStringList& texts, const QVariant& key)
{
    // the first record of some texts stays the one found
    const QString exact = Joined(texts, false);
    if (!m_exact.contains(exact))
        m_exact.insert(exact, key);
    const QString loose = Joined(texts, true);
    if (!m_loose.contains(loose))
        m_loose.insert(loose, key);
}

QString CImportKeys::Joined(const QStringList& texts, bool loosened) const
{
    QString joined;
    // The separator after each text keeps the column borders: "ab", "c" and "a", "bc" would
    // otherwise both join to "abc".
    for (const QString& text : texts)
        joined += (loosened ? m_loosen(text) : text) + QChar(0x1F);
    for (QChar& c : joined)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return joined;
}

#pragma once
// Whether the text a field shows (CVendaronApp::FieldValueText of its value) contains a
// term, for the searches that test every cell of a long list: a stored text is searched in
// its stored bytes, a number is formatted into a buffer of its own, and the shown text is
// only made where these cannot answer alone (dates, yes/no fields, a hit that trailing
// blanks might hold). The answer is always the one FieldValueText(...).contains(term) gives.
//
//   const CShownTextTerm term(box);
//   for (int row = 0; row < rs.GetRecordCount(); ++row)
//       … term.In(rs, row, index) …
//
// It only reads the recordset, so a list read beside the window can be searched there.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

class CRecordset;
struct CDbRawValue;

class CShownTextTerm {
public:
    explicit CShownTextTerm(const QString& term);
    const QString& Text() const { return m_term; }
    // Whether the shown text of field index of row (from 0, as GetValueAt counts) holds the term.
    bool In(const CRecordset& rs, int row, int index) const;
    // The same for a value as an engine hands it out for a field of the given kind.
    bool In(const CDbRawValue& value, int type) const;
    // Whether the term can be in the text of a number (digits, sign, point, exponent): other
    // terms never are, and such a cell need not be formatted.
    bool MayBeInNumber() const { return m_bNumberChars; }

private:
    // stored: whether a stored text holds the term (nullopt: the value is no text); value()
    // the value as a recordset gives it.
    template <class Value>
    bool Holds(int type, std::optional<bool> stored, const Value& value) const;
    bool InNumber(double value) const;
    bool InInteger(qlonglong value) const;
    QString m_term;
    QByteArray m_utf8;
    bool m_bNumberChars = true;
    bool m_bTrailingBlank = false; // the term ends with a blank that trimming takes off
};

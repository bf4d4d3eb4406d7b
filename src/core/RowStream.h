#pragma once
// A long list walked row by row without holding its rows: the query runs on a connection,
// each row's values are read where they are asked for (as the fields of the list's table
// read them), and what the walk keeps of a row (its key, its part of the sums, whether a
// search finds it) is all that stays. The rows the list shows are then read by their keys
// when they are shown (db/KeyedPages.h).
//
//   StreamRows(conn, {sql, params}, "销货明细", [&](const CRawRow& row) {
//       if (row.Holds(5, term)) keys.push_back(row.Key(0));
//   });
//
// CRowStreamReader runs such a walk beside the window, on a connection and in a thread of
// its own: the walk's function runs in that thread, so it reads only the row and its own
// results (and the application's field texts).

#include "core/Rights.h"
#include "db/DbEngine.h"
#include "db/DbTypes.h"
#include "db/RecordsetReader.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class CDbConnection;
class CDbStatement;
class CShownTextTerm;

// One row of a list being walked. Columns count from 0 in the query's select list (the
// engine's hidden row column left out).
class CRawRow {
public:
    int Fields() const { return int(m_fields.size()); }
    const CDbField& Field(int col) const { return m_fields[size_t(col)]; }
    int FieldIndex(const QString& name) const; // -1 when the list has no such field
    // The value as a recordset gives it (GetValue), and its text as a field shows it
    // (CVendaronApp::FieldValueText).
    QVariant Value(int col) const;
    QString Text(int col) const;
    // Value(col).toDouble() and .toLongLong(), without making a QVariant of a number.
    double Double(int col) const;
    qint64 Key(int col) const;
    // Whether the shown text holds the term (see CShownTextTerm).
    bool Holds(int col, const CShownTextTerm& term) const;

private:
    friend class CRowWalk;
    const CDbRawValue& Raw(int col) const;
    const CDbStatement* m_st = nullptr;
    std::vector<CDbField> m_fields;
    std::vector<int> m_column; // per field its result column
    mutable std::vector<CDbRawValue> m_raw;
    mutable std::vector<unsigned> m_readAt; // the row a field's raw value was read for
    unsigned m_row = 1;
};

// Runs q (the classic dialect) on conn and calls row for each row, in order (a query
// without an order of its own in the engine's, as a read-only recordset reads it). table: the
// table whose fields give the kinds of the columns that come from it. readOnly: the operator's own query (see CRecordset::OpenReadOnly), reading only
// the tables readable names. stop, asked now and then, ends the walk early (CDbException).
void StreamRows(CDbConnection& conn, const SqlText& q, const QString& table, const std::function<void(const CRawRow&)>& row,
                bool readOnly = false, const QStringList& readable = {}, const std::function<bool()>& stop = {});

// A walk of a long list beside the window: Start gives it its own connection and thread;
// the window looks for IsReady from its event loop and then calls Take (which waits when the
// walk has not ended, and throws its failure). A walk started while another runs abandons
// the other, which stops within a moment; the destructor waits for no walk (those still
// running are given up and end by themselves).
class CRowStreamReader {
public:
    CRowStreamReader();
    ~CRowStreamReader();
    CRowStreamReader(const CRowStreamReader&) = delete;
    CRowStreamReader& operator=(const CRowStreamReader&) = delete;

    void Start(const CDbConnection& conn, const SqlText& q, const QString& table,
               std::function<void(const CRawRow&)> row, bool readOnly = false, const QStringList& readable = {});
    bool IsStarted() const { return m_walks.IsStarted(); }
    bool IsReady() const;
    void Take();
    void Abandon();

private:
    struct Job;
    CReadsBeside<Job> m_walks;
};

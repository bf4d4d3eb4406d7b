#pragma once
// The rows of a long list read as it is looked at. The list is the keys of its rows in its
// order (one per source row), read beside the window through a narrow query; a source
// row's record is read with the other rows of its page (pageRows rows, by their keys in one
// query "SELECT * FROM table WHERE keyField IN (…)") the first time it is asked for, and the
// last few pages read are kept. Source rows stay what they are for the life of the list: a
// deleted row is marked, and the grid rows after it number one less. Print and Excel read
// every row at once (ReadWhole) and let them go afterwards.
//
//   CKeyedPages pages;
//   pages.SetKeys(conn, "销货明细", "序号", keys, 300);
//   const CRecordset* rs; int row;
//   if (pages.Locate(src, &rs, &row)) … rs->GetValueAt(row, field) …

#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CDbConnection;
class CRecordset;

class CKeyedPages {
public:
    CKeyedPages();
    ~CKeyedPages();
    CKeyedPages(const CKeyedPages&) = delete;
    CKeyedPages& operator=(const CKeyedPages&) = delete;

    // A new list: its keys (values of keyField, the table's key column), read on conn,
    // pageRows rows a page. Clear drops the list.
    void SetKeys(CDbConnection& conn, const QString& table, const QString& keyField, std::vector<qint64> keys,
                 int pageRows);
    void Clear();
    int Count() const { return int(m_keys.size()); }
    qint64 Key(int src) const { return m_keys[size_t(src)]; }
    const std::vector<qint64>& Keys() const { return m_keys; }

    // The record that source row src shows: its recordset and row there. False when it is
    // gone (deleted since the keys were read) or its page cannot be read (asked again, it is
    // read again).
    bool Locate(int src, const CRecordset** rs, int* row) const;
    // The pages read are dropped: rows are read again when shown (after a save).
    void DropPages() { m_pages.clear(); }

    // Deleted rows: the grid row of a source row is its number less the rows deleted before it.
    void MarkDeleted(int src);
    bool IsDeleted(int src) const;
    int RowNumber(int src) const;

    // Every row of the list, read through sql (the list's own query, every field of the
    // table) with progress (source rows done), until ReleaseWhole. readOnly: the query is
    // the operator's own (see CRecordset::OpenReadOnly), reading only the tables readable names.
    void ReadWhole(const QString& sql, const QVariantList& params, const std::function<void(int)>& progress = {},
                   bool readOnly = false, const QStringList& readable = {});
    void ReleaseWhole();
    bool HasWhole() const { return bool(m_whole); }

private:
    struct Page {
        int index = -1;
        std::unique_ptr<CRecordset> rs;
        std::vector<int> rowOf; // per source row of the page its recordset row (-1: gone)
    };
    static constexpr int kKeptPages = 4;
    bool ReadPage(int index, Page& page) const;
    int KeyIndex(const CRecordset& rs) const;

    CDbConnection* m_conn = nullptr;
    QString m_table, m_keyField;
    std::vector<qint64> m_keys;
    int m_nPageRows = 300;
    std::vector<int> m_deleted; // in order
    mutable std::deque<Page> m_pages; // the most recently used first
    std::unique_ptr<CRecordset> m_whole;
    std::vector<int> m_wholeRowOf;
};

#pragma once
// The rows of a long movement list read as it is looked at. The list is its keys (序号) in
// its order, one per source row; a source row's movement is read with the other rows of
// its page (PageRows rows, by their keys in one query) the first time it is asked for, and
// the last few pages read are kept. Source rows stay what they are for the life of the
// list: a deleted row is marked, and the grid rows after it number one less. Print and
// Excel read every row at once (ReadWhole) and let them go afterwards.
//
//   CMovementPages pages;
//   pages.SetKeys(conn, keys, 300);
//   const CRecordset* rs; int row;
//   if (pages.Locate(src, &rs, &row)) … rs->GetValueAt(row, field) …

#include <QString>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CDbConnection;
class CRecordset;

class CMovementPages {
public:
    CMovementPages();
    ~CMovementPages();

    // A new list: its keys, read on conn, pageRows rows a page. Clear drops the list.
    void SetKeys(CDbConnection& conn, std::vector<qint64> keys, int pageRows);
    void Clear();
    int Count() const { return int(m_keys.size()); }
    qint64 Key(int src) const { return m_keys[size_t(src)]; }

    // The movement that source row src shows: its recordset and row there, and whether it
    // is a 入库. False when it is gone (deleted since the keys were read) or its page
    // cannot be read (asked again, it is read again).
    bool Locate(int src, const CRecordset** rs, int* row, bool* in = nullptr) const;
    // The pages read are dropped: rows are read again when shown (after a save).
    void DropPages() { m_pages.clear(); }

    // Deleted rows: the grid row of a source row is its number less the rows deleted before it.
    void MarkDeleted(int src);
    bool IsDeleted(int src) const;
    int RowNumber(int src) const;

    // Every row of the list, read through sql (the list's own query) with progress (source
    // rows done), until ReleaseWhole.
    void ReadWhole(const QString& sql, const QVariantList& params, const std::function<void(int)>& progress);
    void ReleaseWhole();
    bool HasWhole() const { return bool(m_whole); }

private:
    struct Page {
        int index = -1;
        std::unique_ptr<CRecordset> rs;
        std::vector<int> rowOf; // per source row of the page its recordset row (-1: gone)
        std::vector<char> in;   // per source row of the page: a 入库
    };
    static constexpr int kKeptPages = 4;
    bool ReadPage(int index, Page& page) const;

    CDbConnection* m_conn = nullptr;
    std::vector<qint64> m_keys;
    int m_nPageRows = 300;
    std::vector<int> m_deleted; // in order
    mutable std::deque<Page> m_pages; // the most recently used first
    std::unique_ptr<CRecordset> m_whole;
    std::vector<int> m_wholeRowOf;
    std::vector<char> m_wholeIn;
};

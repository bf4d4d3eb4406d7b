#pragma once
// The rows of a long movement list read as it is looked at (see db/KeyedPages.h): the keys
// (序号) of 出入库明细 in the list's order, a page of rows read by their keys when shown,
// and for each row whether it is a 入库 (its colour).
//
//   CMovementPages pages;
//   pages.SetKeys(conn, keys, 300);
//   const CRecordset* rs; int row; bool in;
//   if (pages.Locate(src, &rs, &row, &in)) … rs->GetValueAt(row, field) …

#include "db/KeyedPages.h"

#include <vector>

class CDbConnection;
class CRecordset;

class CMovementPages : public CKeyedPages {
public:
    // A new list of movements: their keys, read on conn, pageRows rows a page.
    void SetKeys(CDbConnection& conn, std::vector<qint64> keys, int pageRows);
    // The movement that source row src shows, and whether it is a 入库.
    bool Locate(int src, const CRecordset** rs, int* row, bool* in = nullptr) const;
};

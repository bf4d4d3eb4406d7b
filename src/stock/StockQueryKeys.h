#pragma once
// The order of a long movement list without its rows: the 序号 of every movement the list
// shows (those with a valid 日期), in the list's order, read through one narrow query with
// the list's own condition and order. The screen keeps these keys and reads the rows
// themselves a page at a time, when the grid shows them.
//
//   MovementKeys keys = ReadMovementKeys(conn, listSql, params);   // at once, or
//   CMovementKeyReader reader; reader.Start(conn, listSql, params);  // beside the window
//   … later, from the window's event loop …
//   if (reader.IsReady()) keys = reader.Take();
//
// A read started while another runs abandons the other; the destructor waits for no read
// (one still running is stopped and ends by itself).

#include "db/RecordsetReader.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CDbConnection;

struct MovementKeys {
    std::vector<qint64> keys; // 序号, in the list's order
};

// The keys of listSql ("SELECT * FROM 出入库明细 …" with its condition and order; '?'
// placeholders bound to params), read on conn. stop, when given, is asked now and then and
// ends the read early (throws CDbException) when it says so.
MovementKeys ReadMovementKeys(CDbConnection& conn, const QString& listSql, const QVariantList& params,
                              const std::function<bool()>& stop = {});

// The keys read on a connection of its own, beside the window.
class CMovementKeyReader {
public:
    CMovementKeyReader();
    ~CMovementKeyReader();
    CMovementKeyReader(const CMovementKeyReader&) = delete;
    CMovementKeyReader& operator=(const CMovementKeyReader&) = delete;

    void Start(const CDbConnection& conn, const QString& listSql, const QVariantList& params);
    bool IsStarted() const { return m_reads.IsStarted(); }
    bool IsReady() const;
    // Waits for the started read and returns its keys; throws its CDbException when it failed.
    MovementKeys Take();
    void Abandon();

private:
    struct Job;
    CReadsBeside<Job> m_reads;
};

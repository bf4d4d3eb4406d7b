#pragma once
// The clearing of the business data for a fresh start, without a window: every bill,
// movement, log, work record and journal row (and, when asked, the orders with their
// production and after-sales records) is deleted, the stock of every product starts again
// from its counts, and the cash and bank totals are kept or reset.
//
// Every question is asked before anything is written; then everything is one unit of
// work: a failure anywhere leaves the database as it was. The journal goes through its one
// writer (CJournalWriter), the stock tables through the stock writer (StockWriter::RestartStockFromCounts). The reserved
// purchase order 1 is made again after 采购单 is emptied. The compaction that follows is
// the command's.

#include "save/SaveOutcome.h"

#include <QDate>
#include <QStringList>

#include <functional>

class CDbConnection;
class CJobProgress;

namespace ClearBusinessData {

// The tables emptied when the order question is answered Yes, and always, in their order.
const QStringList& OrderTables();
const QStringList& BusinessTables();

// The stages of the clearing in their order, as the status bar names them; the last only
// when the totals row is reset (or made).
const QStringList& Stages();

// The operator's answers.
struct Answers {
    bool orders = false;   // "删除订单数据吗？"
    bool keepCash = false; // "保留现金和银行数据吗？"
};

// Questions: "删除所有进、出货记录，但库存记录不删除,确实要这样做吗？" (No: stopped),
// "删除订单数据吗？", "保留现金和银行数据吗？". Refused for an operator who is not the
// administrator. Done with the answers, or the refusal or stop.
CSaveOutcome Ask(CSaveQuestions& questions, bool administrator, Answers* answers);

// The clearing itself with the answers given, in one unit of work. stage, when set, is told
// each stage as it starts (inside the unit of work: it may show a label, never ask
// anything). job, when given, is told each stage with its place among them and is asked at
// each whether to stop (CJobStopped, thrown out of here: the unit of work is undone); it is
// no longer stoppable once the unit commits. On the server whole tables are emptied by
// TRUNCATE, undone with the unit of work like every other write. On a file the log of the
// commit is then taken into the file, here rather than when the connection closes.
CSaveOutcome Clear(CDbConnection& conn, const Answers& answers, const QDate& today,
                   const std::function<void(const QString&)>& stage = {}, CJobProgress* job = nullptr);

// Ask, then Clear.
CSaveOutcome Run(CDbConnection& conn, CSaveQuestions& questions, bool administrator, const QDate& today,
                 const std::function<void(const QString&)>& stage = {});

} // namespace ClearBusinessData

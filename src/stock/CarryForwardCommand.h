#pragma once
// 上年度盘点 run from the stock list: the checks and questions of CarryForward::Ask with
// message boxes, then CarryForward::Run as a long job (its stages, the products done and
// 停止 between batches), and the carried quantities shown in the list's 上期盘存.

#include "core/LongJob.h"
#include "db/DbTypes.h"

#include <QDate>
#include <QHash>

#include <functional>

class CStockList;

namespace CarryForward {

struct Batches;

// How the command runs its job: beside the window (the screen's runner), else here.
using JobRunner = std::function<JobOutcome(const QString& title, const JobWork& work)>;

// Administrator only, no category chosen, both questions, then Run through run; the listed
// rows show their carried quantity in 上期盘存 (a list still being read gets them through
// *carried, by 产品编码, when given: the screen writes them once its rows are there). A stop
// says how many products were done and that the rest is untouched. False when refused,
// answered No, stopped or failed (message shown).
bool RunOnList(CStockList& list, const QDate& today, int rights, const JobRunner& run = {},
               QHash<qlonglong, double>* carried = nullptr, const Batches* batches = nullptr);

// The carried quantities of the rows the list shows, in their 上期盘存 cells (each read when
// the grid shows its row).
void ShowCarried(CStockList& list, const QHash<qlonglong, double>& balances);

// The messages of a run that did not end.
QString StoppedText(qint64 done, qint64 total);
// The failure's message: the products carried (done of total) stay, the rest is as it was;
// reason follows ("\r\n原因：…" or "\r\n错误信息:…").
QString FailedText(qint64 done, qint64 total, const QString& reason);
// The reason of a failure as FailedText takes it: a lost connection's in words of its own
// (its text speaks of one save that stored nothing), else the error's text.
QString FailedReason(const CDbException& e);

} // namespace CarryForward

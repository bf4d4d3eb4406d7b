#pragma once
// The upload of a branch's day (进销数据上报), without a window: the purchase, sales and stock
// bills that the current warehouse entered today with their lines (and a bill of an earlier
// day that 加货 changed this month, marked by its 分店变动 row), today's automatic stock
// movements of every warehouse (none with 理由 "初始化"), the warehouse's journal rows of
// the current month (without the totals row) and its own changes (分店变动: those of the
// counts made today, those of 净资产 and the marks of bills changed by 加货 of the month, each
// with its key there in 原编码), and every change 加货 made to the sales bills sent (分店加货单,
// its key there in 原编码, and 分店加货明细, the lines it added with their key there, whatever
// their day) go into the exchange file, which is compacted
// and saved as "<warehouse>(2013年11月19日)上报数据Qelvo2.mdb" in the program folder.
//
// Every bill header and journal row carries the warehouse name in its branch column
// (进货分店, 销货分店, 仓库名称, 分店名称) and its own key at the branch in 原编码; a line keeps
// the branch's bill key in its link column. The rows of 出入库明细 keep their 序号 at the
// branch, and 出入库明细原编码 names the branch and that key of each automatic movement, so
// that the head office takes each movement once. The main database is only read.

#include "save/SaveOutcome.h"

#include <QDate>
#include <QString>

class CDbConnection;
class CJobProgress;

namespace BranchUpload {

// "当前仓库为空，不能上报数据"
QString NoWarehouseText();

// Copies the day of warehouse from main into exchange (emptied, same layout; the caller's
// unit of work on exchange). today gives the day and the journal's month. job, when given,
// may stop it between slices of the movements.
void FillExchange(CDbConnection& main, CDbConnection& exchange, const QString& warehouse, const QDate& today,
                  CJobProgress* job = nullptr);

// The whole upload on the program folder's exchange file. Saved with the notice
// "今日数据已经保存到<path>中!"; Refused (no warehouse, a warehouse name that cannot stand
// in a file name, a layout that differs: nothing written) or Failed with the message. job,
// when given, sees the stages and may stop it before the exchange file changes.
CSaveOutcome Upload(CDbConnection& main, const QString& appDir, const QString& warehouse, const QDate& today,
                    CJobProgress* job = nullptr);

} // namespace BranchUpload

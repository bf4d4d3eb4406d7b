#pragma once
// Settlement of credit lines from the order query (结帐 in 应收帐款 and 应付帐款): each line
// still on credit becomes a cash line with its 金额, its bill gains the amount as paid, the
// journal's totals row moves the total between cash and 债权 (or 债务) and one journal row
// records it. Lines, bills, totals row and journal row are written in one unit of work.

#include "save/SaveOutcome.h"
#include "settlement/OrderQuery.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

class CDbConnection;

namespace OrderSettle {

// One listed line as the grid shows it.
struct Line {
    qlonglong key = 0;   // 序号, kept beside the grid row
    QString billCode;
    QString productName;
    QString quantity;    // the 数量 cell
    QString price;       // the 单价 cell
};

// A cell text as a number: its leading decimal number, 0 when there is none.
double Atof(const QString& text);
// 数量 × 单价 of a line's cells.
double LineAmount(const Line& line);

// "确实收入%.2f元现金吗?" (receivables) or "确实支出%.2f元现金吗?" (payables).
QString ConfirmText(const OrderQuery::ModeInfo& info, double amount);

struct Result {
    std::vector<size_t> settled; // indices of the lines settled
    double total = 0;
};

// Settles the lines that are still on credit (re-read by 序号; others are skipped) and posts
// the total once, dated now. With no line settled nothing is written. Database errors reach
// the caller and then nothing is stored. Only for the settling modes. The journal row names
// branch (the workstation's warehouse) as every posting of a branch's save does, so that it
// travels with the branch's upload; the posting moves cash, not the net assets.
Result SettleLines(CDbConnection& conn, const OrderQuery::ModeInfo& info, const std::vector<Line>& lines,
                   const QDateTime& now, const QString& branch = {});

// The settlement as the screen runs it: asks ConfirmText(info, amount) through ask (amount is
// what the screen names: the line's or the box's), then SettleLines. Saved with *result
// filled (nothing settled when no line was still on credit), Stopped by No, Failed with the
// database's message after everything was rolled back.
CSaveOutcome Settle(CDbConnection& conn, const OrderQuery::ModeInfo& info, const std::vector<Line>& lines,
                    double amount, CSaveQuestions& ask, const QDateTime& now, Result* result,
                    const QString& branch = {});

// For tests: called after each write with its name; a throw there aborts the run.
using StepHook = std::function<void(const QString& step)>;
StepHook SetStepHook(StepHook hook);

} // namespace OrderSettle

#pragma once
// Settlement of credit bills from the bill query: one bill in full (结帐), every listed bill
// (结全部帐) and an amount spread over the bills of one party (结部分帐).
//
// Each function asks all its questions first (through the screen's CSaveQuestions, the
// amount through the prompt the caller passes), re-reads the bills from the database by their
// codes, and then writes the bill headers, the lines, the production-order links, the journal's
// totals row and its rows and the operation log in one unit of work: all or nothing.
// Paying through a bank uses the bank last chosen (the context's bankName/bankColumn).
// Each returns its CSaveOutcome: Saved; Refused with the message to show (empty for a mode
// without settlement); Stopped by an answer (nothing written, but a
// confirmed correction of the amount due stays); Failed with the database's message after
// everything was rolled back. The functions show no message box themselves.

#include "core/SaveContext.h"
#include "save/SaveOutcome.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class CDbConnection;

namespace Settlement {

enum class Kind { Sales, Purchase, Outsourced };

struct KindInfo {
    Kind kind;
    QString mode;      // 销售单查询 / 进货单查询 / 外购单查询
    QString head;      // header table
    QString code;      // header code column (also the lines' link column)
    QString lines;     // line table
    QString due, paid; // 应收金额/已收金额 or 应付金额/已付金额
    QString party;     // 客户名 or 供应商
    int right;         // the screen's rights bit
};

// The settlement kind of a bill query mode; false for the modes without settlement.
bool KindOfMode(const QString& mode, KindInfo* info);

struct Context {
    QString mode;            // the screen's mode
    bool bank = false;       // pay through the bank last chosen
    QDateTime now;           // the run's timestamp; empty: the current time
    CSaveContext save;       // the operator: his name (the log) and warehouse name
    QString bankName, bankColumn; // the bank last chosen and its journal column
    bool tradingEdition = true;   // false: sales lines from orders mark their order lines paid
};

// The amount prompt (CAmountDlg in its amount form): preset with *text, true on OK with the
// entered text in *text.
using AmountPrompt = std::function<bool(QString* text)>;

// The sum of a bill's line amounts as the line grid shows them: 单价 × 数量 when that is not
// 0, else the stored 金额.
double LineAmountSum(CDbConnection& conn, const KindInfo& info, const QString& code);

// Full settlement of one bill (结帐). *correctedDue receives the new amount due when the
// operator corrected it (a correction is its own write and stays after a later No).
CSaveOutcome SettleBill(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const QString& code,
                        const AmountPrompt& prompt, double* correctedDue = nullptr);

// Settlement of every listed bill (结全部帐): codes in list order, dateTo the text of the
// range's end (the summary row's date), balanceBox the outstanding total the screen shows.
CSaveOutcome SettleAll(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const QStringList& codes,
                       const QString& dateTo, double balanceBox);

// Partial settlement (结部分帐): codes are the listed bills from the current one on, in list
// order (outsourcing settles part of the first only).
CSaveOutcome SettlePart(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const QStringList& codes,
                        const AmountPrompt& prompt);

// For tests: called after each write step with its name; a throw there aborts the run.
using StepHook = std::function<void(const QString& step)>;
StepHook SetStepHook(StepHook hook);

} // namespace Settlement

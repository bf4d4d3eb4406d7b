#pragma once
// 上年度盘点, the year-end carry-forward: every product's stock movements dated before
// 1 January of the current year are reduced to one opening stock-in row ("上年度盘点",
// dated 31 December of the previous year) that carries the balance, and the older stock
// bills, settled trade bills with their lines, cash lines, purchase orders and (when the
// operator agrees) the journal rows are deleted.
//
// The opening rows are computed for every product that has movements before the cut-off,
// read from the database, not only for the rows the list shows. The products are done in
// batches, each batch one unit of work: a batch writes its products' opening rows and
// deletes their other rows before the cut-off, so that a run stopped halfway leaves whole
// batches done and the rest untouched. A product whose one row before the cut-off is
// already this year's opening row is done: a later run leaves it alone and carries on with
// the rest. The deletions of the other old records follow the last batch, in one more unit
// of work; they select by date only, so running them again deletes nothing twice.

#include <QDate>
#include <QHash>
#include <QString>

#include <functional>

class CDbConnection;
class CJobProgress;
class CSaveQuestions;
struct CSaveOutcome;

namespace CarryForward {

// The refusal for a chosen category, and the two questions.
inline QString CategoryRefusalText() { return QStringLiteral("必须选择全部产品才能盘点！"); }
QString BackupQuestionText();
inline QString JournalQuestionText() { return QStringLiteral("上年度的收支明细也全部删除吗？"); }

// A balance as its opening row and the list show it: "%f" without trailing zeros and
// point; "0" for 0.
QString QuantityText(double balance);

struct Outcome {
    int openingRows = 0;
    QHash<qlonglong, double> balances; // by 产品编码; negative balances are 0
};

// How the products are split into units of work.
struct Batches {
    int products = 900;                        // products per unit of work
    std::function<void(int batch)> afterBatch; // after each committed batch (1, 2, …); may throw to stop the run
    // The job the run reports to, when it runs as one: its stages, the products done of all
    // (after each batch), and a stop asked for, honoured before the next batch (and before
    // the deletions that follow the last one).
    CJobProgress* job = nullptr;
};

// The stages of a run, as the job window shows them.
inline QString ReadingStageText() { return QStringLiteral("正在读取上年度的出入库明细"); }
inline QString ProductsStageText() { return QStringLiteral("正在结转各产品的上年度库存"); }
inline QString DeletingStageText() { return QStringLiteral("正在删除上年度的单据和记录"); }

// The carry-forward for the year of today; database errors reach the caller (the batches
// committed before stay, the rest is untouched; running again finishes the work).
// progress (1..100, optional) is called as rows are handled.
Outcome Run(CDbConnection& conn, const QDate& today, bool deleteJournal,
            const std::function<void(int)>& progress = {}, const Batches& batches = {});

// The checks and both questions of the command, before anything is written: Refused with
// NoRightText() for an operator who is not an administrator, with CategoryRefusalText()
// when a category is chosen; Stopped when the first question is answered No; else Saved,
// *deleteJournal the answer to the second.
CSaveOutcome Ask(int rights, const QString& category, CSaveQuestions& ask, bool* deleteJournal);

} // namespace CarryForward

#pragma once
// 上年度盘点, the year-end carry-forward: every product's stock movements dated before
// 1 January of the current year are reduced to one opening stock-in row ("上年度盘点",
// dated 31 December of the previous year) that carries the balance, and the older stock
// bills, settled trade bills with their lines, cash lines, purchase orders and (when the
// operator agrees) the journal rows are deleted, all in one transaction.
//
// The opening rows are computed for every product that has movements before the cut-off,
// read from the database, not only for the rows the list shows.

#include <QDate>
#include <QHash>
#include <QString>

#include <functional>

class CDbConnection;
class CStockList;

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

// The carry-forward for the year of today, in one unit of work; database errors reach the
// caller (nothing written). progress (1..100, optional) is called as rows are handled.
Outcome Run(CDbConnection& conn, const QDate& today, bool deleteJournal,
            const std::function<void(int)>& progress = {});

// The command of the list: administrator only, no category chosen, both questions, then
// Run; the listed rows show their carried quantity in 上期盘存. False when refused,
// answered No or failed (message shown).
bool RunOnList(CStockList& list, const QDate& today, int rights);

} // namespace CarryForward

#pragma once
// The rows of 分店变动: what a branch's save changed in its product counts (门店数, 仓库数)
// and net assets that the rows the branch exchange carries (bills, lines, movements, journal
// rows) do not tell the head office. Only the stock writer and the journal writer write
// them, in the save's unit of work; the upload sends them and the receipt of branch data
// adds each to the head office's figures once.
//
// What a travelling row tells the head office is worked out by the rules the receipt moves
// by (StockModel::ShopLineCounts, StockModel::AutomaticMovementCounts,
// StockModel::StockBillLineCounts, CJournalWriter::BranchRowMoves); a save whose own change
// differs writes the difference here, so that both sites end with the same figures.

#include <QString>
#include <QVariant>

class CDbConnection;

struct CBranchChange {
    QString branch;   // 分店名称: the save's branch; nothing is written without one
    QVariant date;    // the day of the rows it goes with (their date or date text)
    QString bill;     // 单据: for the part of a line its bill no longer holds, the bill's table
    qlonglong billKey = 0; // 单据编码: that bill's key
    qlonglong code = 0;    // 产品编码 (0: a change of net assets only)
    QString name;          // 产品名称, as the line or movement names the product
    double store = 0, warehouse = 0, net = 0;
    QString reason; // 理由: the save's words, for reading
    bool IsZero() const { return store == 0 && warehouse == 0 && net == 0; }
};

namespace BranchChanges {

inline const QString kTable = QStringLiteral("分店变动");

// Adds the row, sent ahead of its answer inside the caller's unit of work; nothing for a
// change without a branch or without an amount.
void Write(CDbConnection& conn, const CBranchChange& change);

} // namespace BranchChanges

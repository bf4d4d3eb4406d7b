#pragma once
// 加货 at a branch as the branch's own change of a sales bill: the save that adds goods to a
// bill writes, in its own unit of work, what it did to the bill (分店加货单: what it moved the
// amounts by and the 备注 it gave) and each line it added as it wrote it (分店加货明细, with the
// branch and the line's own key there, 原编码). The upload sends them with their bill; the
// head office adds each row once, by its branch and key, onto its copy of the bill, in
// whatever order the files come, and never works the change out again from the bill.
//
// A save without a branch (the head office's own) writes none.

#include <QString>

class CDbConnection;

namespace BranchAddedGoods {

inline const QString kBills = QStringLiteral("分店加货单");
inline const QString kLines = QStringLiteral("分店加货明细");

// What a 加货 save did to its bill.
struct Change {
    QString branch;        // the save's branch; nothing is written without one
    qlonglong bill = 0;    // 销货单编码
    double owed = 0, paid = 0, profit = 0, service = 0; // 应收金额, 已收金额, 利润, 服务费 moved by
    QString remark;        // 备注 as the save left it
    qlonglong lastLine = 0; // the bill's last line (序号) before the save added its own (LastLine)
};

// Inside the save's unit of work, before it adds its lines: the bill's row locked (so that no
// other 加货 adds lines to it meanwhile) and the key of its last line (0 when none).
qlonglong LastLine(CDbConnection& conn, qlonglong bill);

// Inside the same unit, after the lines and the bill are written: the rows of the change,
// the lines being those of the bill after change.lastLine. Sent ahead of their answers.
void Write(CDbConnection& conn, const Change& change);

} // namespace BranchAddedGoods

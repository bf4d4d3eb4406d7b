/*
 * Pages through stock movements by key and tells of a located row whether it is an inbound one,
 * which it adds to the lookup that CKeyedPages does.
 */
#include "stock/StockQueryPages.h"

#include "core/RecordFields.h"
#include "core/TextFile.h"
#include "db/Recordset.h"
#include "save/StockModel.h"

void CMovementPages::SetKeys(CDbConnection& conn, std::vector<qint64> keys, int pageRows)
{
    CKeyedPages::SetKeys(conn, QStringLiteral("出入库明细"), QStringLiteral("序号"), std::move(keys), pageRows);
}

bool CMovementPages::Locate(int src, const CRecordset** rs, int* row, bool* in) const
{
    const bool found = CKeyedPages::Locate(src, rs, row);
    // The answer stays false when no row is found or the column is absent; trailing blanks are
    // trimmed, so padded text still matches.
    if (in) {
        *in = false;
        if (found) {
            const int dirIndex = (*rs)->FieldIndex(QStringLiteral("出入库"));
            *in = dirIndex >= 0
                  && TextFile::TrimTrailingBlanks(RecordFields::TextOf((*rs)->GetValueAt(*row, dirIndex),
                                                                     (*rs)->GetField(dirIndex).type))
                         == StockModel::kIn;
        }
    }
    return found;
}

// The lines of a purchase plan order written from their cells.
#include "common/PlanExplosion.h"

#include "db/ValueText.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"

void AddPlanLine(CRecordset& rs, const QStringList& cells)
{
    rs.AddNew();
    const int n = rs.GetFieldCount();
    for (int pos = 2; pos <= n && pos < cells.size(); ++pos) {
        const QString text = cells[pos].trimmed();
        if (text.isEmpty())
            continue;
        const CDbField& f = rs.GetField1(pos);
        switch (f.type) {
        case adSmallInt:
        case adInteger:
        case adBigInt:
            rs.SetValue1(pos, text.toLongLong());
            break;
        case adSingle:
        case adDouble:
        case adCurrency:
            rs.SetValue1(pos, ValueText::ReadStored(text).value_or(0.0));
            break;
        default:
            rs.SetValue1(pos, text);
        }
    }
    rs.Update();
}

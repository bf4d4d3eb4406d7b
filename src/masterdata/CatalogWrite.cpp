#include "masterdata/CatalogWrite.h"

#include "core/MessageBox.h"
#include "core/VendaronApp.h"

bool WriteProductField(CRecordset& rs, const QString& field, const QString& text)
{
    const QString refusal = theApp.SetFieldValue(rs, field, text);
    if (!refusal.isEmpty()) {
        AfxMessageBoxAfterUnit(refusal);
        return false;
    }
    CheckTextLength(rs, field);
    return true;
}

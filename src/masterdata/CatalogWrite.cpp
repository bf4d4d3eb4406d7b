/*
 * Sets one field of a record, checking the text length only once the value is accepted and
 * otherwise handing back the refusal.
 */
#include "masterdata/CatalogWrite.h"

#include "core/RecordFields.h"

bool WriteProductField(CRecordset& rs, const QString& field, const QString& text, QString* refusal)
{
    const QString refused = RecordFields::Set(rs, field, text);
    if (!refused.isEmpty()) {
        if (refusal)
            *refusal = refused;
        return false;
    }
    CheckTextLength(rs, field);
    return true;
}

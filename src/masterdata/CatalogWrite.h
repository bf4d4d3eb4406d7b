#pragma once
// Small helpers of the catalogue list's writes. The saves of one product from the editor
// (new, edit) and the product's count rules are the save layer's (save/ProductWrite.h); the
// listed-table helpers (OpenProductByCode, CheckTextLength, CListedRows, …) too
// (save/ListedRows.h).

#include "db/Recordset.h"
#include "save/ListedRows.h"
#include "save/ProductWrite.h"

#include <QString>

// SetFieldValue and the length test; false with SetFieldValue's refusal in *refusal when
// it refused (the field keeps its value; the caller shows it after the unit of work).
bool WriteProductField(CRecordset& rs, const QString& field, const QString& text, QString* refusal);

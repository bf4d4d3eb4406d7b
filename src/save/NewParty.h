#pragma once
// A new customer or supplier as the new-party card collects it, stored at once with its
// pinyin code; and the cutting of a text to what a field holds.

#include "core/SaveContext.h"
#include "db/Connection.h"
#include "db/DbTypes.h"

#include <QString>

// The text cut to at most n UTF-16 units, never inside a surrogate pair.
QString LeftChars(const QString& text, int n);
// A text cut to what the field holds (characters for variable texts, bytes for fixed ones).
QString FitFieldText(const CDbField& f, const QString& text);

namespace BaseData {

// What the new-party card collected (the members of the card, by their meaning for a
// customer; a supplier's fields travel in the same members, see CNewPartyDlg).
struct NewParty {
    QString category, name, workUnit, position, phone, address, carNo, carModel, website, other, remark;
};
// Stores a new customer (mode 客户) or supplier (供应商) with its pinyin code, on the
// context's connection; returns its key.
QString AddParty(const CSaveContext& context, const QString& mode, const NewParty& party);

} // namespace BaseData

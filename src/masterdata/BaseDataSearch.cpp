/*
 * Picks the records a list shows by their text, then orders them so that rows already on screen
 * keep their places. The indexes MatchingRecords returns are meant as the records argument of
 * WholeListOrder. Both compare texts made by RecordFields::TextOf, not raw values, and neither
 * changes the recordset.
 */
#include "masterdata/BaseDataSearch.h"

#include "core/RecordFields.h"

#include <QHash>

namespace BaseData {

QVector<int> MatchingRecords(const CRecordset& all, const QVector<int>& fields, const QString& text)
{
    const int records = qMax(0, all.GetRecordCount());
    QVector<int> found;
    found.reserve(text.isEmpty() ? records : 0);
    QVector<int> types;
    for (int f : fields)
        types << (f >= 0 ? all.GetField(f).type : 0);
    for (int i = 0; i < records; ++i) {
        bool hit = text.isEmpty();
        for (int c = 0; !hit && c < fields.size(); ++c)
            hit = fields[c] >= 0 && RecordFields::TextOf(all.GetValueAt(i, fields[c]), types[c]).contains(text);
        if (hit)
            found << i;
    }
    return found;
}

QVector<int> WholeListOrder(const QStringList& firstKeys, const CRecordset& all, int keyField,
                            const QVector<int>& records)
{
    const int keyType = keyField >= 0 ? all.GetField(keyField).type : 0;
    auto keyAt = [&](int i) { return RecordFields::TextOf(all.GetValueAt(i, keyField), keyType); };
    bool same = keyField >= 0 && records.size() >= firstKeys.size();
    for (int r = 0; r < firstKeys.size() && same; ++r)
        same = keyAt(records[r]) == firstKeys[r];
    if (same) // the first rows where the whole list has them
        return records;
    QVector<int> order(firstKeys.size(), -1);
    QHash<QString, int> firstAt;
    // Keys A, B with records holding B, C, A give the records of A, B and then C. A second record
    // with the same key finds its place taken and goes to rest; an unmatched key keeps -1.
    for (int r = 0; r < firstKeys.size(); ++r)
        firstAt.insert(firstKeys[r], r);
    QVector<int> rest;
    rest.reserve(qMax(0, int(records.size() - firstKeys.size())));
    for (int i : records) {
        if (keyField >= 0 && !firstAt.isEmpty()) {
            const auto it = firstAt.constFind(keyAt(i));
            if (it != firstAt.cend() && order[*it] < 0) {
                order[*it] = i;
                continue;
            }
        }
        rest << i;
    }
    return order + rest;
}

} // namespace BaseData

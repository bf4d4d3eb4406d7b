#pragma once
// Grid rows written back into the records they were filled from, for the lists whose
// column n shows field n of one table (工作记录, 产品工序工资): a row not yet saved is added,
// a saved row writes the fields that changed since the fill, and only when the record still
// holds what the fill read (another connection's change is never overwritten).
//
// Values go through the field writer (CVendaronApp::WriteFieldValue): an empty number is 0
// in a saved field, an empty date stays NULL; texts are cut to the field's size on a whole
// GBK character. Call inside the save's unit of work; database errors throw CDbException.

#include "save/Values.h"

#include <QStringList>

#include <optional>
#include <vector>

class CDbConnection;
class CRecordset;
struct CDbField;

namespace RecordRows {

inline QString ChangedText() { return QStringLiteral("数据已被其他用户修改，请刷新后再试"); }

// True when cell col differs from the filled copy (always for a row not yet saved). With
// the column's field, a number differs only by its value (" 32.00" is the stored 32), so
// that a row shown with its numbers formatted anew is not written again.
bool CellChanged(const QStringList& cells, const QStringList& filled, int col, const CDbField* field = nullptr);
// True when any of the columns first..last changed (numbers by value, as above).
bool RowChanged(CDbConnection& conn, const QString& table, const QStringList& cells, const QStringList& filled,
                int first, int last);

// The first refusal among the changed cells first..last of the row (line: the row's index).
Values::CValueRefusal Check(CDbConnection& conn, const QString& table, const QStringList& cells,
                            const QStringList& filled, int first, int last, int line);

// Adds the record with the cells first..last; returns its key (field 1).
qlonglong Add(CDbConnection& conn, const QString& table, const QStringList& cells, int first, int last);
// The same through a recordset opened on the table ("SELECT * FROM table WHERE 1=0"), kept by
// a save that adds many records.
qlonglong AddTo(CRecordset& rs, const QStringList& cells, int first, int last);

// Writes the changed cells first..last into the record whose field 1 is key; false when the
// record is gone or one of those fields no longer holds its filled text.
bool Update(CDbConnection& conn, const QString& table, qlonglong key, const QStringList& cells,
            const QStringList& filled, int first, int last);

// A key cell read as a whole number.
std::optional<qlonglong> Key(const QString& cell);

// After the save's unit of work is committed: each row written holds its record as now stored,
// a row added its new key (keys[r], 0 for a row updated) in column keyCol, and its cells as its
// filled copy. Row: a grid row with .cells and .filled.
template <class Row>
void MarkWritten(std::vector<Row>& rows, const std::vector<bool>& write, const std::vector<qlonglong>& keys,
                 int keyCol)
{
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!write[r])
            continue;
        if (keys[r])
            rows[r].cells[keyCol] = QString::number(keys[r]);
        rows[r].filled = rows[r].cells;
    }
}

} // namespace RecordRows

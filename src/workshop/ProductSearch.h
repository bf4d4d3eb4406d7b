#pragma once
// The product search of the cost and wage screens (查找): every product of which a shown
// text of some field holds the search text (as typed: case and bytes count, hidden fields
// too). The engine narrows the products to those where the text may stand in a field (a
// superset: LIKE may ignore case, numbers are shown rounded), and the shown texts of those
// alone are tested.
//
//   const SqlText q = ProductSearch::Query(conn, text);   // read it (beside the window)
//   const QVector<int> rows = ProductSearch::Matches(rs, text); // the rows to list

#include "core/Rights.h"

#include <QString>
#include <QVector>

class CDbConnection;
class CRecordset;

namespace ProductSearch {

// SELECT * FROM 产品 where the text may stand in a field, by 产品编码.
SqlText Query(CDbConnection& conn, const QString& text);
// The rows (from 0) of rs of which a field's shown text holds text.
QVector<int> Matches(const CRecordset& rs, const QString& text);

} // namespace ProductSearch

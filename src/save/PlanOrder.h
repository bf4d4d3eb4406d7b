#pragma once
// The purchase order that holds the generated purchase plans (key 1) and the lines of any
// plan order written from their cells.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

class CDbConnection;
class CRecordset;

// Adds one purchase line (positions 2 on of the cells; empty cells left alone) through
// a recordset open on 采购明细; the cells must hold valid numbers and dates.
void AddPlanLine(CRecordset& rs, const QStringList& cells);

// Replaces the lines of plan order 1 by these (the header made with key 1 when missing,
// dated today and signed by the operator) and repairs the stock still marked by older runs
// (at branch, the operator's 仓库名称, as the branch's own change), in one unit of work.
// Throws CDbException; then nothing is written.
void WriteMonthlyPlanOrder(CDbConnection& conn, const QVector<QStringList>& lines, const QDate& today,
                           const QString& user, const QString& branch);

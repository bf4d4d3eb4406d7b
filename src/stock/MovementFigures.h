#pragma once
// The figures of the stock movement query that come from aggregates over the whole list:
// the in and out totals (quantity and amount) and the chart of the current year by day,
// week and month. Read on any connection, so that the screen can read them on a thread of
// its own while the first rows of the list are already shown.

#include "stock/MovementChart.h"

#include <QDate>
#include <QString>
#include <QVariantList>

class CDbConnection;

struct MovementFigures {
    double inQty = 0, outQty = 0, inAmount = 0, outAmount = 0;
    CMovementChart chart;
    int points = 0; // days of the current year (and later) that have movements
};

// The movements of `from` (" FROM 出入库明细 where …" of the list's base query) with the
// list's condition appended and params bound: the totals over every row, and the chart
// from the rows dated in today's year or later, summed by day in the query.
MovementFigures ReadMovementFigures(CDbConnection& conn, const QString& from, const QString& condition,
                                    const QVariantList& params, const QDate& today);

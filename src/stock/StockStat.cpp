/*
 * Recomputes the period figures in the rows of a stock list from sums of the movements. PeriodSums
 * runs one grouped query and returns a hash keyed by product code; RecomputeRows looks up each
 * row's code there, rewrites the cells, marks the changed fields and colours the name cell.
 * Recompute does it all in one call on the application's connection, while RecomputeRows also
 * takes a part of the rows with sums read earlier.
 */
#include "stock/StockStat.h"

#include "common/GridCtrl.h"
#include "core/Gbk.h"
#include "core/Progress.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "stock/StockList.h"
#include "save/StockModel.h"
#include "db/Connection.h"
#include "db/DbEngine.h"

#include <QMutexLocker>

#include <algorithm>

namespace StockStat {

SqlText PeriodSumsQuery(const QDate& from, const QDate& to)
{
    // The end is exclusive: for 1 to 31 March it is 1 April 00:00, so the whole of the 31st
    // counts. The markers are bound by position, six times the start and then the end; the WHERE
    // has no lower bound because the opening needs the older rows.
    const QDateTime start(from, QTime(0, 0)), end(to.addDays(1), QTime(0, 0));
    // one pass over the movements before the end of the period, grouped by product in the
    // order of the index on 产品编码 and 日期 (no sort of the groups): the period's stock-in
    // and stock-out quantity and amount, and the quantities in and out before the period
    return {T("SELECT 产品编码, "
              "SUM(CASE WHEN 出入库='入库' AND 日期>=? THEN 数量 ELSE 0 END), "
              "SUM(CASE WHEN 出入库='入库' AND 日期>=? THEN 数量*单价 ELSE 0 END), "
              "SUM(CASE WHEN 出入库='出库' AND 日期>=? THEN 数量 ELSE 0 END), "
              "SUM(CASE WHEN 出入库='出库' AND 日期>=? THEN 数量*单价 ELSE 0 END), "
              "SUM(CASE WHEN 出入库='入库' AND 日期<? THEN 数量 ELSE 0 END), "
              "SUM(CASE WHEN 出入库='出库' AND 日期<? THEN 数量 ELSE 0 END) "
              "FROM 出入库明细 WHERE 日期<? AND (出入库='入库' OR 出入库='出库') GROUP BY 产品编码"),
            {start, start, start, start, start, start, end}};
}

QHash<qlonglong, Sums> PeriodSums(CDbConnection& conn, const QDate& from, const QDate& to)
{
    QHash<qlonglong, Sums> sums;
    const SqlText q = PeriodSumsQuery(from, to);
    // the grouped rows are added up as they come, not kept
    QMutexLocker lock(&conn.Mutex());
    CDbStatement* st = conn.PrepareReadOnly(conn.Translate(q.sql));
    try {
        conn.BindAll(st, q.params);
        while (conn.Step(st)) {
            Sums& s = sums[st->Value(0, adEmpty).toLongLong()];
            s.qtyIn = st->Value(1, adEmpty).toDouble();
            s.amtIn = st->Value(2, adEmpty).toDouble();
            s.qtyOut = st->Value(3, adEmpty).toDouble();
            s.amtOut = st->Value(4, adEmpty).toDouble();
            // what was in before the period, less what went out
            s.opening = 0.0 + st->Value(5, adEmpty).toDouble();
            s.opening -= st->Value(6, adEmpty).toDouble();
        }
    } catch (...) {
        // The statement is released on both ways out, while the lock is still held.
        conn.ReleaseStatement(st);
        throw;
    }
    conn.ReleaseStatement(st);
    return sums;
}

QString UnitNote(const QString& remark, const QString& unit, double stock, double ratio2)
{
    if (ratio2 == 0 || unit.isEmpty())
        return remark;
    QString note = remark;
    const QString tag = unit + QLatin1Char(',');
    const int at = note.indexOf(tag);
    // Whatever stands before the tag goes with it. With unit 箱, stock 30 and ratio2 12, "1箱,abc"
    // is cut to "abc" and, as q is 2.5, becomes "2箱,abc".
    if (at > 0)
        note = note.mid(at + tag.size());
    const double q = stock / ratio2;
    // At 1 or below no new note is written, though an earlier one has already been taken off.
    if (q > 1)
        note = QString::number(qlonglong(q)) + tag + note;
    return Gbk::LeftBytes(note, 50);
}

void RecomputeRows(CStockList& list, const QHash<qlonglong, Sums>& all, int first, int end)
{
    CGridCtrl* grid = list.Grid();
    const int nameCol = list.m_nFieldCol[SF_NAME];
    quint64 changed = 0; // the fields of the row in work to be written
    // a cell is written by the save when its figure changes ("" and "0" are the same 0)
    auto put = [&](int row, int field, const QString& text) {
        if (field > list.m_nFields)
            return;
        const QString old = list.CellText(row, field);
        if (old == text)
            return;
        // The new text is shown either way, but the field is left unmarked if the old text was
        // empty or already in trimmed form and has the same value. For the remark and the stock
        // any change of text counts.
        const bool sameFigure = field != SF_REMARK && field != SF_STOCK
                                && StockModel::Atof(old) == StockModel::Atof(text)
                                && (old.isEmpty() || old == StockModel::TrimNumber(StockModel::Atof(old)));
        list.SetCellText(row, field, text);
        if (!sameFigure)
            changed |= quint64(1) << field;
    };
    auto orEmpty = [](double v) { return v == 0 ? QString() : StockModel::TrimNumber(v); };
    end = std::min(end, list.m_nRows);
    for (int r = std::max(1, first); r < end; ++r) {
        int p = r / 10;
        // Keeps the progress within 1 to 100 on long lists by starting again: row 1000 gives 100,
        // row 1010 gives 1.
        if (p > 100)
            p = ((p - 1) % 100) + 1;
        if (r % 10 == 0)
            ReportProgress(std::max(1, p));
        changed = 0;
        // A product without movements has no entry and gets zero sums, which clears its in and out
        // cells.
        const Sums s = all.value(list.CellText(r, SF_CODE).trimmed().toLongLong());
        put(r, SF_IN, orEmpty(s.qtyIn));
        put(r, SF_IN_AMOUNT, orEmpty(s.amtIn));
        put(r, SF_OUT, orEmpty(s.qtyOut));
        put(r, SF_OUT_AMOUNT, orEmpty(s.amtOut));
        QString opening = StockModel::TrimNumber(s.opening);
        if (s.opening == 0 || opening == T("-") || opening == T("-0"))
            opening = T("0");
        put(r, SF_OPENING, opening);

        const double w = StockModel::Atof(list.CellText(r, SF_WAREHOUSE));
        const double store = StockModel::Atof(list.CellText(r, SF_STORE));
        double k = StockModel::Atof(list.CellText(r, SF_STOCK));
        put(r, SF_WAREHOUSE, StockModel::TrimNumber(w));
        // With 2 in the store and 3 in the warehouse, a stock of 4 becomes "5.000000". The unit
        // note below uses the corrected k.
        if (k != store + w) {
            k = store + w;
            put(r, SF_STOCK, QString::asprintf("%f", k));
        }
        const QString unit = list.CellText(r, SF_UNIT_MID);
        if (!unit.isEmpty())
            put(r, SF_REMARK,
                UnitNote(list.CellText(r, SF_REMARK), unit, k, StockModel::Atof(list.CellText(r, SF_RATIO2))));

        list.MarkFieldsEdited(r, changed);

        // Compared as text with four decimals, so tiny floating-point differences don't count.
        // Opening 10, in 5, out 3 gives "12.0000": a warehouse count of 12 is marked grey, 11
        // green.
        QString expected = QString::asprintf("%.4f", s.opening + s.qtyIn - s.qtyOut);
        if (expected == T("-0.0000"))
            expected = T("0.0000");
        grid->SetCellBkColor(r, nameCol,
                             expected != QString::asprintf("%.4f", w) ? StockGreenMark() : StockGreyMark());
    }
}

bool Recompute(CStockList& list, const QString& fromText, const QString& toText)
{
    if (list.m_nRows <= 1)
        return false;
    QDate from, to;
    if (!CStockList::ParsePeriod(fromText, toText, from, to))
        return false;
    list.FinishFill();
    RecomputeRows(list, PeriodSums(*theApp.m_pConnection, from, to), 1, list.m_nRows);
    list.Grid()->Invalidate();
    ReportProgress(0);
    return true;
}

} // namespace StockStat

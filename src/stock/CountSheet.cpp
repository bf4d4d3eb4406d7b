/*
 * Mends product counts that are negative or do not add up, and turns stock list rows into a count
 * sheet workbook. RepairProducts finds the suspect products in 产品, has RepairCounts work out their
 * figures and stores the changed ones in one unit of work. For the sheet, SheetRow builds a row
 * and adds it to a running SheetSums; TotalsRow reads those sums, so it has to come after the last
 * line.
 */
#include "stock/CountSheet.h"

#include "common/Spreadsheet.h"
#include "core/SaveContext.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/DbValues.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"

#include <QHash>

namespace {

QString Fixed2(double v)
{
    return DbValues::CentsText(v);
}

} // namespace

namespace CountSheet {

// Store -3 with warehouse 10 becomes 0 and 7, stock 7. Store -3 with warehouse 2 passes through
// warehouse -1 and ends at 0, 0, 0.
bool RepairCounts(double& store, double& warehouse, double& stock)
{
    const double s0 = store, w0 = warehouse, k0 = stock;
    if (store < 0) {
        warehouse += store;
        store = 0;
    }
    if (warehouse < 0) {
        store += warehouse;
        warehouse = 0;
        // Still below 0 when the two counts together are negative: the shortage neither can cover
        // is dropped.
        if (store < 0)
            store = 0;
    }
    if (stock != warehouse + store)
        stock = warehouse + store;
    return store != s0 || warehouse != w0 || stock != k0;
}

QVector<CountFix> RepairProducts(const CSaveContext& context, const QSet<qlonglong>& codes,
                                 const std::function<void(qint64 done, qint64 total)>& progress)
{
    CDbConnection& conn = context.Connection();
    const QString& branch = context.warehouseName;
    QVector<CountFix> fixes;
    // No codes, no unit of work and no call to progress.
    if (codes.isEmpty())
        return fixes;
    CUnitOfWork work(conn);
    CRecordset rs;
    rs.Open(conn,
            T("SELECT 产品编码, 门店数, 仓库数, 库存数 FROM 产品 WHERE COALESCE(门店数,0)<0 OR COALESCE(仓库数,0)<0 "
              "OR COALESCE(库存数,0)<>COALESCE(门店数,0)+COALESCE(仓库数,0)"),
            {}, adOpenStatic, adLockReadOnly);
    const qint64 total = rs.GetRecordCount();
    qint64 done = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Reports on the first row and every 64th after it; done - 1 is the number of rows
        // finished before this one.
        if (progress && done++ % 64 == 0)
            progress(done - 1, total);
        CountFix f{rs.GetValue(0).toLongLong(), rs.GetValue(1).toDouble(), rs.GetValue(2).toDouble(),
                   rs.GetValue(3).toDouble()};
        // The query covers the whole table, so unlisted products are passed over here.
        // RepairCounts changes f in place, and a row it finds in order is not written.
        if (!codes.contains(f.code) || !RepairCounts(f.store, f.warehouse, f.stock))
            continue;
        StockWriter::CountValues counts;
        counts.warehouse = f.warehouse;
        counts.store = f.store;
        counts.total = f.stock;
        StockWriter::SetProductCounts(conn, f.code, counts, branch, T("盘点表"));
        fixes << f;
    }
    // Comes before Commit, so a stop thrown from this last call still leaves nothing written.
    if (progress)
        progress(total, total);
    work.Commit();
    return fixes;
}

QStringList SheetTitles()
{
    return {T("产品名称"), T("规格型号"), T("单位"), T("成本价"), T("上期盘存"), T("金额"), T("入库数"),
            T("金额"),     T("出库数"),   T("金额"), T("现有数"), T("金额"),     T("备注")};
}

QStringList SheetRow(const SheetLine& l, bool colourFirst, SheetSums& sums)
{
    // The opening amount is worked back from the closing value: stock 10 at cost 2 is 20, less 8
    // in plus 6 out gives 18.
    const double value = StockModel::Atof(l.stock) * StockModel::Atof(l.cost);
    QStringList row;
    row << (colourFirst ? l.colour : QString()) + l.name << l.model << l.unit << l.cost << l.opening
        << Fixed2(value - StockModel::Atof(l.inAmount) + StockModel::Atof(l.outAmount)) << l.in << l.inAmount << l.out
        << l.outAmount << l.stock << Fixed2(value) << l.remark;
    // Sums are taken from the cell texts, so the total of the value column adds up the figures as
    // shown. The indexes follow the order of SheetTitles.
    sums.opening += StockModel::Atof(row[4]);
    sums.in += StockModel::Atof(row[6]);
    sums.inAmount += StockModel::Atof(row[7]);
    sums.out += StockModel::Atof(row[8]);
    sums.outAmount += StockModel::Atof(row[9]);
    sums.stock += StockModel::Atof(row[10]);
    sums.value += StockModel::Atof(row[11]);
    return row;
}

// The opening amount has no sum of its own; it is derived from the other totals by SheetRow's
// formula.
QStringList TotalsRow(const SheetSums& s)
{
    return {QString(),          T("合计"),      QString(),          QString(),
            Fixed2(s.opening),  Fixed2(s.value - s.inAmount + s.outAmount), Fixed2(s.in), Fixed2(s.inAmount),
            Fixed2(s.out),      Fixed2(s.outAmount), Fixed2(s.stock), Fixed2(s.value), QString()};
}

QVector<QStringList> SheetRows(const QVector<SheetLine>& lines, const QString& user)
{
    QVector<QStringList> rows;
    rows << SheetTitles();
    const bool colourFirst = ColourFirst(user);
    SheetSums sums;
    for (const SheetLine& l : lines)
        rows << SheetRow(l, colourFirst, sums);
    rows << TotalsRow(sums);
    return rows;
}

bool WriteWorkbook(const QString& path, const QVector<QStringList>& rows, QString* error)
{
    CXlsxWriter out(path);
    if (!out.AddSheet(T("Sheet1"))) {
        if (error)
            *error = T("Sheet1");
        return false;
    }
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString& text = rows[r][c];
            if (text.isEmpty())
                continue;
            // names, model numbers (规格型号), units and remarks are written as text cells
            if (r == 0 || IsTextColumn(c))
                out.WriteText(r, c, text);
            else
                out.WriteCellText(r, c, text);
        }
    }
    out.SetColumnWidth(0, 24);
    out.SetColumnWidth(12, 24);
    return out.Close(error);
}

} // namespace CountSheet

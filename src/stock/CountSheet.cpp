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
        if (store < 0)
            store = 0;
    }
    if (stock != warehouse + store)
        stock = warehouse + store;
    return store != s0 || warehouse != w0 || stock != k0;
}

QVector<CountFix> RepairProducts(const CSaveContext& context, const QSet<qlonglong>& codes)
{
    CDbConnection& conn = context.Connection();
    const QString& branch = context.warehouseName;
    QVector<CountFix> fixes;
    if (codes.isEmpty())
        return fixes;
    CUnitOfWork work(conn);
    CRecordset rs;
    rs.Open(conn,
            T("SELECT 产品编码, 门店数, 仓库数, 库存数 FROM 产品 WHERE COALESCE(门店数,0)<0 OR COALESCE(仓库数,0)<0 "
              "OR COALESCE(库存数,0)<>COALESCE(门店数,0)+COALESCE(仓库数,0)"),
            {}, adOpenStatic, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CountFix f{rs.GetValue(0).toLongLong(), rs.GetValue(1).toDouble(), rs.GetValue(2).toDouble(),
                   rs.GetValue(3).toDouble()};
        if (!codes.contains(f.code) || !RepairCounts(f.store, f.warehouse, f.stock))
            continue;
        StockWriter::CountValues counts;
        counts.warehouse = f.warehouse;
        counts.store = f.store;
        counts.total = f.stock;
        StockWriter::SetProductCounts(conn, f.code, counts, branch, T("盘点表"));
        fixes << f;
    }
    work.Commit();
    return fixes;
}

QVector<QStringList> SheetRows(const QVector<SheetLine>& lines, const QString& user)
{
    QVector<QStringList> rows;
    rows << QStringList{T("产品名称"), T("规格型号"), T("单位"), T("成本价"), T("上期盘存"), T("金额"), T("入库数"),
                        T("金额"), T("出库数"), T("金额"), T("现有数"), T("金额"), T("备注")};
    const bool colourFirst = user == ColourFirstOperator();
    double sumE = 0, sumG = 0, sumH = 0, sumI = 0, sumJ = 0, sumK = 0, sumL = 0;
    for (const SheetLine& l : lines) {
        const double value = StockModel::Atof(l.stock) * StockModel::Atof(l.cost);
        QStringList row;
        row << (colourFirst ? l.colour : QString()) + l.name << l.model << l.unit << l.cost << l.opening
            << Fixed2(value - StockModel::Atof(l.inAmount) + StockModel::Atof(l.outAmount)) << l.in << l.inAmount
            << l.out << l.outAmount << l.stock << Fixed2(value) << l.remark;
        sumE += StockModel::Atof(row[4]);
        sumG += StockModel::Atof(row[6]);
        sumH += StockModel::Atof(row[7]);
        sumI += StockModel::Atof(row[8]);
        sumJ += StockModel::Atof(row[9]);
        sumK += StockModel::Atof(row[10]);
        sumL += StockModel::Atof(row[11]);
        rows << row;
    }
    rows << QStringList{QString(), T("合计"), QString(), QString(), Fixed2(sumE), Fixed2(sumL - sumH + sumJ),
                        Fixed2(sumG), Fixed2(sumH), Fixed2(sumI), Fixed2(sumJ), Fixed2(sumK), Fixed2(sumL), QString()};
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
            if (r == 0 || c < 3 || c == 12)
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

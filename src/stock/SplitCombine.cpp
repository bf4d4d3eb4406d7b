// Split and combine: the question, the checks and the all-or-nothing write.
#include "stock/SplitCombine.h"

#include "core/RecordFields.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"
#include "core/SaveContext.h"
#include "core/WarehouseCodes.h"

namespace {

// What a movement row copies from 产品. While found is false the texts are empty, so Apply tests it
// before it uses them.
struct ProductRow {
    bool found = false;
    QString category, name, spec, unit, warehouseCode;
};

ProductRow ReadProduct(CDbConnection& conn, qlonglong code)
{
    ProductRow p;
    CRecordset rs;
    rs.Open(conn, T("SELECT 产品类别, 产品名称, 规格型号, 单位, 仓库代号 FROM 产品 WHERE 产品编码=?"), {code},
            adOpenStatic);
    if (rs.IsEOF())
        return p;
    p.found = true;
    p.category = RecordFields::Text(rs, T("产品类别"));
    p.name = RecordFields::Text(rs, T("产品名称"));
    p.spec = RecordFields::Text(rs, T("规格型号"));
    p.unit = RecordFields::Text(rs, T("单位"));
    p.warehouseCode = RecordFields::Text(rs, T("仓库代号"));
    return p;
}

// Writes one movement for the whole or for a part. The quantity is passed without a sign, as
// direction tells in from out, and the price is 0 because no goods are bought or sold here.
void WriteRow(const CSaveContext& context, qlonglong code, const ProductRow& p, const QString& name, double qty,
              const QString& reason, const QString& direction, const QString& date)
{
    StockWriter::MovementRow row;
    row.date = date;
    row.productCode = code;
    row.category = p.category;
    row.name = name;
    row.qty = qty;
    row.unit = p.unit;
    row.reason = reason;
    row.direction = direction;
    row.internal = StockModel::kYes;
    row.warehouse = WarehouseNameOf(p.warehouseCode, context.warehouseName);
    row.warehouseCode = p.warehouseCode;
    row.price = 0.0;
    StockWriter::WriteMovementRow(context.Connection(), row);
}

} // namespace

namespace SplitCombine {

QList<Part> ReadDefinition(CDbConnection& conn, qlonglong productCode)
{
    QList<Part> parts;
    CRecordset rs;
    rs.Open(conn, T("select * from 产品拆分表 where 大产品编码=? ORDER BY 编号"), {productCode}, adOpenStatic);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Part p;
        p.code = rs.GetValue(T("小产品编码")).toLongLong();
        p.name = RecordFields::Text(rs, T("小产品名称"));
        // The number serves the calculation, while the field's own text is kept for the question.
        p.qty = StockModel::NumberOf(rs.GetValue(T("数量")));
        p.qtyText = RecordFields::Text(rs, T("数量"));
        parts << p;
    }
    return parts;
}

QString Question(Direction dir, const QString& name, const QString& spec, const QList<Part>& parts)
{
    QString list;
    // Each part ends with a comma, so two parts give "2个腿,1个座,". The split removes the last comma,
    // while the combine keeps it in front of 组合成.
    for (const Part& p : parts)
        list += p.qtyText + T("个") + p.name + T(",");
    const QString whole = name + T("(") + spec + T(")");
    if (dir == Direction::Split) {
        list.chop(1);
        return T("确实要把1个") + whole + T("拆成：") + list + T("吗?");
    }
    return T("确实要把:") + list + T("组合成1个") + whole + T("吗?");
}

QString MissingProductText(qlonglong code)
{
    return T("产品库中无") + QString::number(code) + T("产品!");
}

QString Apply(const CSaveContext& context, Direction dir, qlonglong productCode, const QList<Part>& parts,
              const QString& date)
{
    CDbConnection& conn = context.Connection();
    // every product is checked before anything is written
    const ProductRow whole = ReadProduct(conn, productCode);
    if (!whole.found)
        return MissingProductText(productCode);
    QList<ProductRow> rows;
    for (const Part& p : parts) {
        // Added for every part in turn, so rows[i] always describes parts[i]; the writing loop
        // below depends on that.
        rows << ReadProduct(conn, p.code);
        if (!rows.back().found)
            return MissingProductText(p.code);
    }
    const bool split = dir == Direction::Split;
    // Opened only after the checks, so a refusal returns without having begun a unit of work.
    CUnitOfWork work(conn);
    StockWriter::CountChange change;
    // The whole always moves by exactly one unit, out of the warehouse for a split and into it for
    // a combine.
    change.warehouse = split ? -1 : 1;
    // at a branch, each count moved is the branch's own change, which the head office moves by
    const QString wholeReason = split ? StockModel::Reason::SplitOut : StockModel::Reason::CombineIn;
    StockWriter::ChangeProductCounts(conn, productCode, change, StockWriter::TotalRule::Identity,
                                     {context.warehouseName, wholeReason});
    // The whole's movement shows the spec in brackets, 沙发 with spec A becoming 沙发(A), and the
    // plain name when there is no spec. The parts below are written with their name alone.
    const QString wholeName = whole.spec.isEmpty() ? whole.name : whole.name + T("(") + whole.spec + T(")");
    WriteRow(context, productCode, whole, wholeName, 1,
             split ? StockModel::Reason::SplitOut : StockModel::Reason::CombineIn,
             split ? StockModel::kOut : StockModel::kIn, date);
    for (int i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        StockWriter::CountChange c;
        // The parts move against the whole: for a part with quantity 2, a split changes the whole
        // by -1 and the part by +2, a combine the whole by +1 and the part by -2.
        c.warehouse = split ? p.qty : -p.qty;
        StockWriter::ChangeProductCounts(conn, p.code, c, StockWriter::TotalRule::Identity,
                                         {context.warehouseName,
                                          split ? StockModel::Reason::SplitIn : StockModel::Reason::CombineOut});
        // The name comes from 产品 as read by the check, not from the copy in the split definition.
        WriteRow(context, p.code, rows[i], rows[i].name, p.qty,
                 split ? StockModel::Reason::SplitIn : StockModel::Reason::CombineOut,
                 split ? StockModel::kIn : StockModel::kOut, date);
    }
    // Counts and movements of all products become final together; an exception before this line
    // leaves the method without a commit.
    work.Commit();
    return {};
}

} // namespace SplitCombine

// Reinitialisation: one per-warehouse row and at most one movement row per product.
#include "stock/Reinitialise.h"

#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/SqlDialect.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"
#include "core/SaveContext.h"
#include "core/WarehouseCodes.h"

#include <QHash>

#include <algorithm>

namespace {

// An empty cell goes to the database as a null value instead of an empty text.
QVariant TextOrNull(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

} // namespace

namespace Reinitialise {

QString QuestionText()
{
    return T("初始化将删除当前表中的物品的所有出入库记录，并将当前仓库数作为初始库存数，确定吗？");
}

// Rewrite below builds the same values for many products at once, and IsDone compares stored rows
// with them. A field or value changed here has to be changed in both, or a finished product would
// be taken for an unfinished one, or the other way round.
void Product(const CSaveContext& context, const ReinitRow& row, const QString& date)
{
    CDbConnection& conn = context.Connection();
    const qlonglong code = row.code.trimmed().toLongLong();
    const double qty = StockModel::Atof(row.warehouseQty);
    const QString reason = StockModel::Reason::Reinitialised;
    CUnitOfWork work(conn);

    // A code that 产品 lacks gets no per-warehouse row, but its movements are still reduced or
    // deleted further down.
    if (!conn.QueryValue(T("SELECT 产品编码 FROM 产品 WHERE 产品编码=?"), {code}).isNull()) {
        StockWriter::FieldValues whenNew{{T("产品类别"), TextOrNull(row.category)}};
        // A blank order cell is left out altogether, because toLongLong would turn it into 0.
        if (!row.order.trimmed().isEmpty())
            whenNew.append({T("排序号"), row.order.trimmed().toLongLong()});
        whenNew.append({T("产品名称"), TextOrNull(row.name)});
        whenNew.append({T("产品规格"), TextOrNull(row.spec)});
        whenNew.append({T("仓库代号"), TextOrNull(row.warehouseCode)});
        whenNew.append({T("仓库名称"), WarehouseNameOf(row.warehouseCode, context.warehouseName)});
        StockWriter::KeepOneWarehouseRow(conn, code, whenNew, {{T("产品数量"), qty}, {T("备注"), reason}});
    }

    // A quantity of 0 or less still goes into the per-warehouse row above, but leaves the product
    // without any movement.
    if (qty > 0) {
        // The movement has one name column, so name and spec are joined without a separator; the
        // per-warehouse row keeps them apart.
        const StockWriter::FieldValues whenNew{{T("产品类别"), TextOrNull(row.category)},
                                               {T("单位"), TextOrNull(row.unit)},
                                               {T("仓库代号"), TextOrNull(row.warehouseCode)},
                                               {T("产品名称"), TextOrNull(row.name + row.spec)},
                                               {T("仓库名称"), WarehouseNameOf(row.warehouseCode, context.warehouseName)}};
        // As the only movement left, its balance equals its quantity: with 12 listed, 数量 and 库存余数
        // both become 12. The bill number and bill code are emptied, so the row belongs to no
        // bill.
        const StockWriter::FieldValues set{
            {T("数量"), qty},
            {T("库存余数"), qty},
            {T("日期"), date},
            {T("理由"), reason},
            {T("备注"), QString()},
            {T("单据编号"), QString()},
            {T("出入库单编码"), 0},
            {T("单价"), row.costPrice.trimmed().isEmpty() ? 0.0 : StockModel::Atof(row.costPrice)},
            {T("出入库"), StockModel::kIn}};
        StockWriter::KeepOneMovement(conn, code, whenNew, set);
    } else {
        StockWriter::DeleteMovementsOf(conn, code);
    }
    // An exception from a statement above skips this line, so the two tables are not committed
    // half done.
    work.Commit();
}

namespace {

// What a listed product has now.
struct Stored {
    bool listed = false;         // in 产品
    QList<qlonglong> stockKeys;  // its per-warehouse rows (编号)
    double stockQty = 0;         // 产品数量 and 备注 of its per-warehouse row (when one)
    QString stockRemark;
    QList<qlonglong> moveKeys;   // its movement rows (序号)
    qlonglong firstMove = 0;     // the lowest 序号 and its fields 数量 … 出入库
    // Nine values in the column order of the SELECT in ReadStored, from index 0 for 数量 to index 8
    // for 出入库. IsDone reads them by index, so the two must change together.
    QVariantList move;
};

// The stored rows of the products, read in a few queries.
QHash<qlonglong, Stored> ReadStored(CDbConnection& conn, const QList<qlonglong>& codes)
{
    // The [] operator creates an entry on first sight, so a code found only in the stock or
    // movement table gets one too, with listed left false. A code found nowhere has no entry, and
    // the callers' value() then gives a default Stored.
    QHash<qlonglong, Stored> stored;
    StockWriter::ForCodes(conn, T("SELECT 产品编码 FROM 产品 WHERE 产品编码"), codes,
                          [&](const CRecordset& rs) { stored[rs.GetValue(0).toLongLong()].listed = true; });
    StockWriter::ForCodes(conn, T("SELECT 产品编码, 编号, 产品数量, 备注 FROM 产品仓库分布 WHERE 产品编码"), codes,
                          [&](const CRecordset& rs) {
                              Stored& s = stored[rs.GetValue(0).toLongLong()];
                              s.stockKeys << rs.GetValue(1).toLongLong();
                              // With several rows the last one read wins here, which does no
                              // damage because IsDone rejects a listed product that has more than
                              // one key.
                              s.stockQty = rs.GetValue(2).toDouble();
                              s.stockRemark = rs.GetValue(3).toString();
                          });
    StockWriter::ForCodes(conn,
                          T("SELECT 产品编码, 序号, 数量, 库存余数, 日期, 理由, 备注, 单据编号, 出入库单编码, 单价, 出入库 "
                            "FROM 出入库明细 WHERE 产品编码"),
                          codes, [&](const CRecordset& rs) {
                              Stored& s = stored[rs.GetValue(0).toLongLong()];
                              const qlonglong key = rs.GetValue(1).toLongLong();
                              s.moveKeys << key;
                              // Finds the lowest 序号 whatever order the rows arrive in: for keys 9,
                              // 4, 7 the fields of 9 are copied, then replaced by those of 4, and
                              // 7 changes nothing.
                              if (s.moveKeys.size() == 1 || key < s.firstMove) {
                                  s.firstMove = key;
                                  s.move.clear();
                                  for (int i = 2; i < 11; ++i)
                                      s.move << rs.GetValue(i);
                              }
                          });
    return stored;
}

// A blank cost price counts as 0. IsDone and Rewrite share this function, so the price compared is
// the price that would be written.
double Price(const ReinitRow& row)
{
    return row.costPrice.trimmed().isEmpty() ? 0.0 : StockModel::Atof(row.costPrice);
}

// Whether the product's rows are already as the row's reinitialisation leaves them.
bool IsDone(const ReinitRow& row, const Stored& s, const QString& stamp)
{
    const double qty = StockModel::Atof(row.warehouseQty);
    const QString reason = StockModel::Reason::Reinitialised;
    // For a code missing from 产品 the per-warehouse rows are not judged, since neither Product nor
    // Rewrite touches them in that case. The comparison of quantities is exact: the smallest
    // difference makes the product be written again.
    if (s.listed && (s.stockKeys.size() != 1 || s.stockQty != qty || s.stockRemark != reason))
        return false;
    // Without a positive quantity the finished state is no movement at all.
    if (qty <= 0)
        return s.moveKeys.isEmpty();
    // The date column may be read as a date-time or as text. Both are brought to one text form, to
    // be compared with a stamp the callers have normalized.
    auto storedDate = [](const QVariant& v) {
        if (v.typeId() == QMetaType::QDateTime)
            return SqlDialect::FormatStoredDate(v.toDateTime());
        return SqlDialect::NormalizeDateText(v.toString());
    };
    const QVariantList& m = s.move;
    // The count must be tested first: without a movement the list m is empty, and m[0] would reach
    // outside it.
    return s.moveKeys.size() == 1 && m[0].toDouble() == qty && m[1].toDouble() == qty && storedDate(m[2]) == stamp
           && m[3].toString() == reason && m[4].toString().isEmpty() && m[5].toString().isEmpty()
           && m[6].toLongLong() == 0 && m[7].toDouble() == Price(row) && m[8].toString() == StockModel::kIn;
}

// Gives one code per row in list order, repeats included.
QList<qlonglong> CodesOf(const QList<ReinitRow>& rows)
{
    QList<qlonglong> codes;
    codes.reserve(rows.size());
    for (const ReinitRow& row : rows)
        codes << row.code.trimmed().toLongLong();
    return codes;
}

// The fields written, in the order the product by product way writes them.
const QStringList kNewStockFields{T("产品编码"), T("产品类别"), T("排序号"), T("产品名称"), T("产品规格"),
                                  T("仓库代号"), T("仓库名称"), T("产品数量"), T("备注")};
// The names pair by position with the value lists Rewrite builds, here {qty, reason}.
const QStringList kSetStockFields{T("产品数量"), T("备注")};
// The first six names belong to the values Rewrite lists for a new movement, and the other nine
// repeat kSetMoveFields in the same order, because Rewrite appends the same set list to those six.
const QStringList kNewMoveFields{T("产品编码"), T("产品类别"), T("单位"), T("仓库代号"), T("产品名称"),
                                 T("仓库名称"), T("数量"), T("库存余数"), T("日期"), T("理由"),
                                 T("备注"), T("单据编号"), T("出入库单编码"), T("单价"), T("出入库")};
const QStringList kSetMoveFields{T("数量"), T("库存余数"), T("日期"), T("理由"), T("备注"),
                                 T("单据编号"), T("出入库单编码"), T("单价"), T("出入库")};

// Products with different codes, each as Product leaves it, in a few statements per table:
// the rows kept are rewritten, the others deleted, and the rows of products that had none
// added in list order (so their keys come in the same order as product by product).
void Rewrite(const CSaveContext& context, const QList<ReinitRow>& rows, const QHash<qlonglong, Stored>& stored,
             const QString& date)
{
    CDbConnection& conn = context.Connection();
    const QString reason = StockModel::Reason::Reinitialised;
    QList<qlonglong> dropStock, dropMoves;
    StockWriter::Rewrite::KeyedValues setStock, setMoves;
    QList<QVariantList> newStock, newMoves;
    // The loop only sorts keys and values into lists; the statements come after it. That is why
    // the codes must differ: both rows of a repeated code would see the same stored state, and a
    // product without rows would have them added twice.
    for (const ReinitRow& row : rows) {
        const qlonglong code = row.code.trimmed().toLongLong();
        const double qty = StockModel::Atof(row.warehouseQty);
        const Stored s = stored.value(code);
        if (s.listed) {
            if (s.stockKeys.isEmpty()) {
                const QString order = row.order.trimmed();
                newStock << QVariantList{code, TextOrNull(row.category),
                                         order.isEmpty() ? QVariant() : QVariant(order.toLongLong()),
                                         TextOrNull(row.name), TextOrNull(row.spec), TextOrNull(row.warehouseCode),
                                         WarehouseNameOf(row.warehouseCode, context.warehouseName), qty, reason};
            } else {
                // The lowest 编号 survives: of the keys 7, 3 and 5, row 3 is rewritten while 7 and 5
                // are dropped.
                const qlonglong keep = *std::min_element(s.stockKeys.cbegin(), s.stockKeys.cend());
                setStock.append({keep, {qty, reason}});
                for (qlonglong key : s.stockKeys)
                    if (key != keep)
                        dropStock << key;
            }
        }
        if (qty > 0) {
            // One value for each name in kSetMoveFields, in that order; used both for rewriting a
            // kept row and as the tail of a new one.
            const QVariantList set{qty, qty, date, reason, QString(), QString(), 0, Price(row), StockModel::kIn};
            if (s.moveKeys.isEmpty()) {
                newMoves << QVariantList{code,
                                         TextOrNull(row.category),
                                         TextOrNull(row.unit),
                                         TextOrNull(row.warehouseCode),
                                         TextOrNull(row.name + row.spec),
                                         WarehouseNameOf(row.warehouseCode, context.warehouseName)}
                                + set;
            } else {
                // The row with the lowest 序号 is kept, as ReadStored found it, and every other
                // movement of the product is dropped.
                setMoves.append({s.firstMove, set});
                for (qlonglong key : s.moveKeys)
                    if (key != s.firstMove)
                        dropMoves << key;
            }
        } else {
            dropMoves << s.moveKeys;
        }
    }
    StockWriter::Rewrite::DropWarehouseRows(conn, dropStock);
    StockWriter::Rewrite::SetWarehouseRows(conn, kSetStockFields, setStock);
    StockWriter::Rewrite::AddWarehouseRows(conn, kNewStockFields, newStock);
    StockWriter::Rewrite::DropMovementRows(conn, dropMoves);
    StockWriter::Rewrite::SetMovementRows(conn, kSetMoveFields, setMoves);
    StockWriter::Rewrite::AddMovementRows(conn, kNewMoveFields, newMoves);
}

} // namespace

// Only reads. The test is the one Products uses for skipping, so the codes returned are those a
// run started now would leave alone in its first batch.
QSet<qlonglong> DoneProducts(CDbConnection& conn, const QList<ReinitRow>& rows, const QString& date)
{
    QSet<qlonglong> done;
    if (rows.isEmpty())
        return done;
    const QHash<qlonglong, Stored> stored = ReadStored(conn, CodesOf(rows));
    const QString stamp = SqlDialect::NormalizeDateText(date);
    for (const ReinitRow& row : rows) {
        const qlonglong code = row.code.trimmed().toLongLong();
        if (IsDone(row, stored.value(code), stamp))
            done.insert(code);
    }
    return done;
}

void Products(const CSaveContext& context, const QList<ReinitRow>& rows, const QString& date,
              const std::function<void(int)>& progress, const Batches& batches)
{
    CDbConnection& conn = context.Connection();
    // A batch size of 0 or less becomes 1, since with a step of 0 the loop below would never
    // advance.
    const int perBatch = std::max(1, batches.products);
    const QString stamp = SqlDialect::NormalizeDateText(date);
    int pos = 0, batch = 0;
    for (qsizetype first = 0; first < rows.size(); first += perBatch) {
        // The last batch is simply shorter: 1200 rows at 500 per batch give 500, 500 and 200.
        const QList<ReinitRow> part = rows.mid(first, perBatch);
        // Opened before the reading, so that the state judged and the changes based on it belong
        // to the same unit of work.
        CUnitOfWork work(conn);
        QHash<qlonglong, Stored> stored = ReadStored(conn, CodesOf(part));
        QSet<qlonglong> done;
        for (const ReinitRow& row : part) {
            const qlonglong code = row.code.trimmed().toLongLong();
            if (IsDone(row, stored.value(code), stamp))
                done.insert(code);
        }
        // The products not done, in list order, in runs without a repeated code: a code listed
        // again starts a run that reads what the run before left.
        QList<ReinitRow> run;
        QSet<qlonglong> inRun;
        bool firstRun = true;
        auto flush = [&] {
            if (run.isEmpty())
                return;
            // The first run can use the state read at the start of the batch, as nothing has been
            // written since. A later run may hold products that an earlier one changed, so their
            // rows are read again inside the same unit of work.
            if (!firstRun)
                stored = ReadStored(conn, CodesOf(run));
            Rewrite(context, run, stored, date);
            firstRun = false;
            run.clear();
            inRun.clear();
        };
        for (const ReinitRow& row : part) {
            // Counts skipped products as well and starts over after 100, so the 101st row reports
            // 1 again; the number shows activity, not a percentage.
            if (++pos > 100)
                pos = 1;
            if (progress)
                progress(pos);
            const qlonglong code = row.code.trimmed().toLongLong();
            if (done.contains(code))
                continue;
            // With the codes 1, 2, 1, 3, none of them done, the second 1 sends off the run (1, 2),
            // and the last run is (1, 3).
            if (inRun.contains(code))
                flush();
            run << row;
            inRun.insert(code);
        }
        // Writes the last run, which no repeated code has sent off; it must come before the
        // commit. With every product done the run is empty and nothing is written.
        flush();
        work.Commit();
        if (batches.afterBatch)
            batches.afterBatch(++batch);
    }
    if (progress)
        progress(0);
}

} // namespace Reinitialise

#pragma once
// The stock writer: the only code that changes the stock counts of a product (库存数, 仓库数,
// 门店数, 入库数, 出库数), its stock per warehouse (产品仓库分布) and the movement rows
// (出入库明细). Every save that moves goods hands it quantities it has already checked.
//
// Quantities on the product row and in the per-warehouse rows are in the product's base unit.
// The product row carries 门店数 (the shop), 仓库数 (all warehouses together), 库存数 (their
// sum), 入库数 and 出库数 (cumulative quantities of the period). Each movement is one row of
// 出入库明细 with a reason text (理由).
//
// Two forms of a movement, and the caller chooses by its document:
//   - MoveStock: the counts and the per-warehouse row of the warehouse together (stock bills,
//     and the purchase and sales saves for warehouse lines under their automatic-row switch);
//   - ChangeProductCounts: the counts alone (returns, the return of a stock-bill line, split
//     and combine, the workshop's dispatch and acceptance, the branch receipt).
// At a branch every save hands the calls that move counts its branch (BranchSave): the same
// call then writes the branch's own change, after minus before of the counts as stored, in
// the save's unit of work.
//
// Counts change by statements that add to the stored value, so two workstations never
// overwrite each other's counts. Nothing here opens a unit of work except the return of a
// stock-bill line; a save wraps its calls in its own CUnitOfWork. Nothing here shows a window.

#include "db/DbTypes.h"
#include "save/BoundWrites.h"
#include "save/BranchChanges.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

class CDbConnection;
class QDate;
class CRecordset;

namespace StockWriter {

// ---- Texts ---------------------------------------------------------------------------------
inline const QString kShop = QStringLiteral("门店");          // the shop, code "000"
inline const QString kPassThrough = QStringLiteral("现进现出"); // bought and sold at once
inline const QString kShopCode = QStringLiteral("000");
inline const QString kIn = QStringLiteral("入库");             // 出入库 of a movement
inline const QString kOut = QStringLiteral("出库");
inline const QString kYes = QStringLiteral("是");              // 内部调整
inline const QString kNo = QStringLiteral("否");

// Reasons (理由) of the automatic movements.
namespace Reason {
inline const QString PurchaseIn = QStringLiteral("进货增加");
inline const QString OutsourcedIn = QStringLiteral("外购进货增加");
inline const QString PassThroughIn = QStringLiteral("现进现出增加");
inline const QString PassThroughOut = QStringLiteral("现进现出减少");
inline const QString OutsourcedPassThroughIn = QStringLiteral("外购现进现出增加");
inline const QString OutsourcedPassThroughOut = QStringLiteral("外购现进现出减少");
inline const QString PurchaseReturn = QStringLiteral("退货");
inline const QString PurchaseReturnRemark = QStringLiteral("退货自动减少");
inline const QString SalesOut = QStringLiteral("销售自动出库");
inline const QString SalesPassThroughIn = QStringLiteral("销售现进现出入库");
inline const QString SalesReturn = QStringLiteral("销售退货");
inline const QString SalesPartialReturn = QStringLiteral("销售退部分货");
inline const QString ReceiptReturn = QStringLiteral("进货退货");
inline const QString ReceiptPartialReturn = QStringLiteral("进货退部分货");
inline const QString SplitOut = QStringLiteral("拆分出库");
inline const QString SplitIn = QStringLiteral("拆分入库");
inline const QString CombineOut = QStringLiteral("组合出库");
inline const QString CombineIn = QStringLiteral("组合入库");
inline const QString YearOpening = QStringLiteral("上年度盘点");
inline const QString Reinitialised = QStringLiteral("重新初始化");
inline const QString Initialised = QStringLiteral("初始化");
inline const QString ReconcileFill = QStringLiteral("盘点补齐");
inline const QString Stocktake = QStringLiteral("盘点");
inline const QString DispatchOut = QStringLiteral("派工出库");
inline const QString AcceptIn = QStringLiteral("验收入库");
inline const QString ProductionUseOut = QStringLiteral("生产调用出库");
} // namespace Reason

// Field name and value, in the order written.
using FieldValues = QList<QPair<QString, QVariant>>;

// ---- Product counts --------------------------------------------------------------------------
// Signed changes of the product's count fields.
struct CountChange {
    double store = 0;     // 门店数
    double warehouse = 0; // 仓库数
    double stockIn = 0;   // 入库数
    double stockOut = 0;  // 出库数
    double total = 0;     // 库存数, moved by it under TotalRule::AddGiven only
    bool IsZero() const { return store == 0 && warehouse == 0 && stockIn == 0 && stockOut == 0 && total == 0; }
};
// How 库存数 follows the change.
enum class TotalRule {
    Identity,  // 库存数 = 仓库数 + 门店数 after the change (stock bills, purchase, sales, split)
    AddSigned, // 库存数 += the change of 门店数 and 仓库数 (returns, workshop)
    AddGiven   // 库存数 += the change's own total (the branch receipt: the branch's change of 库存数)
};
// The save of a branch, whose changes of counts are its own (save/BranchChanges.h): a call
// below given one writes, ahead of the statement that moves the counts and in the same unit
// of work, the branch's change of the product as its stored row gives it: after minus before
// of 门店数, 仓库数 and 库存数 (库存数 under TotalRule::Identity thus by what it differed
// from the sum before, too). Nothing without a branch, for a product that does not exist, or
// for a change that moves none of the three.
struct BranchSave {
    QString branch; // 分店名称; empty: the head office's own save
    QString reason; // 理由 of the change
};
// Applies the change to product code's row in one statement. False when no such product.
bool ChangeProductCounts(CDbConnection& conn, qlonglong code, const CountChange& change,
                         TotalRule rule = TotalRule::Identity, const BranchSave& by = {});
// The same for a save that does not ask whether the product exists: inside a unit of work
// the statement is sent ahead of its answer (CDbConnection::ExecuteAhead).
void SendProductCounts(CDbConnection& conn, qlonglong code, const CountChange& change,
                       TotalRule rule = TotalRule::Identity, const BranchSave& by = {});
// Other fields of a product set (成本价, 最后进价 …: no count field; each value converted as
// CRecordset::ConvertForField converts it for its field) and, when change is given, its
// counts moved as SendProductCounts moves them: one statement, sent ahead. Nothing when there
// is neither.
void SendProductRow(CDbConnection& conn, qlonglong code, const FieldValues& set, const CountChange* change,
                    TotalRule rule = TotalRule::Identity, const BranchSave& by = {});
// The counts of many products changed at once, each by its own change, ending as
// SendProductCounts for each in their order leaves them (the same sums in the same order; a
// code that is not a product changes nothing): on a server in a few statements of many
// products each, the codes and changes bound as arrays, sent ahead; on the file one
// statement a product, sent ahead. A code given twice moves its row twice.
using ProductCountChanges = QList<QPair<qlonglong, CountChange>>;
void SendProductCountsInBulk(CDbConnection& conn, const ProductCountChanges& changes,
                             TotalRule rule = TotalRule::Identity);

// Counts set to given values (the count sheet's repair, the reconcile, the catalogue and
// stock list editors, the repair of marked stock). A field left empty stays; 库存数 left
// empty becomes 仓库数 + 门店数 when totalFollows is set.
struct CountValues {
    std::optional<double> store, warehouse, total, stockIn, stockOut;
    bool totalFollows = false;
    bool IsEmpty() const { return !store && !warehouse && !total && !stockIn && !stockOut && !totalFollows; }
    // Sets the count of the field name (库存数, 仓库数, 门店数, 入库数, 出库数); false for
    // any other name.
    bool Set(const QString& field, double value);
};
// One statement for the product's row; the number of rows changed (0: no such product).
int SetProductCounts(CDbConnection& conn, qlonglong code, const CountValues& values);
// The same by a save of branch: the change from the counts held to those set is written first
// as the branch's own change, read off the row by a statement sent just before the one that
// sets them (save/BranchChanges.h; nothing without a branch or a change).
int SetProductCounts(CDbConnection& conn, qlonglong code, const CountValues& values, const QString& branch,
                     const QString& reason);
// The repair of the products still marked at the start of 备注 by an older way of planning
// ("修改了库存数") or of costing ("库存数变化"): 库存数 = 仓库数 + 门店数 (empty as 0), every
// occurrence of the mark removed from 备注, cut to 50 GBK bytes on whole characters. At a
// branch (the operator's 仓库名称; empty: the head office) the change of 库存数 is the
// branch's own, as SetProductCounts writes it, its 理由 the mark. Joins the caller's unit of
// work when one is open. Returns the rows repaired.
inline const QString kPlanningMark = QStringLiteral("修改了库存数");
int RepairMarkedStock(CDbConnection& conn, const QString& branch, const QString& mark = kPlanningMark);
// The names of the count fields; other fields of 产品 are no stock writer's.
bool IsCountField(const QString& field);

// ---- Unit-number list 产品编号 of the product row --------------------------------------------
constexpr int kUnitListBytes = 50;
// Stock-in line of a stock bill: the list, stripped of leading and trailing commas, gets
// "," (when not empty) and number unless it already contains number as a substring; cut to
// 50 GBK bytes without splitting a character. An empty number leaves the list as stripped.
QString AppendUnitNumber(const QString& list, const QString& number);
// Stock-out line of a stock bill: each comma-separated entry of numbers removed once from
// the list; the result has no ",,", no leading or trailing commas, no trailing blanks, and
// is cut to 50 bytes.
QString RemoveUnitNumbers(const QString& list, const QString& numbers);
// Goods receipt: the number appended after a comma without the substring test, ",," made
// ",", leading and trailing commas stripped, cut to 50 bytes.
QString AppendUnitNumberReceipt(const QString& list, const QString& number);

// ---- Per-warehouse rows ----------------------------------------------------------------------
// Moves signedQty into (negative: out of) the row of (product code, warehouse name): adds
// it to 产品数量 (empty as 0), or adds the row with the product's 产品类别, 序号 (as 排序号),
// 产品名称, 规格型号 (as 产品规格) and its own 仓库代号. Quantities may become negative.
void AddToWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty);
// The same for a save that read in its unit of work which pairs have a row, both sent ahead
// of their answers: SendToWarehouseRow moves the pair's first row (a row gone meanwhile fails
// the save with "数据已被其他用户修改，请刷新后再试"); SendNewWarehouseRow adds the row,
// productFields being the product's 产品类别, 序号, 产品名称, 规格型号 and 仓库代号.
void SendToWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty);
void SendNewWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty,
                         const QVariantList& productFields);
// Adds a per-warehouse row with the fields given; returns its key 编号.
qlonglong AddWarehouseRow(CDbConnection& conn, const FieldValues& fields);
// Sets fields of the row whose keyField (the table's key) equals key; rows changed.
int UpdateWarehouseRow(CDbConnection& conn, const QString& keyField, const QVariant& key, const FieldValues& fields);
// A recordset on 产品仓库分布 edited by a base-data editor: its current row written (added or
// changed) with the recordset's check that nobody changed the row meanwhile.
void WriteWarehouseRowEdits(CRecordset& rows);
// Deletes the row whose keyField equals key; false when it was gone.
bool DeleteWarehouseRow(CDbConnection& conn, const QString& keyField, const QVariant& key);
// The product's per-warehouse rows reduced to one (its first, or a new one with whenNew)
// whose fields become set. Returns the kept row's key.
qlonglong KeepOneWarehouseRow(CDbConnection& conn, qlonglong code, const FieldValues& whenNew,
                              const FieldValues& set);

// ---- Movement rows 出入库明细 -------------------------------------------------------------------
struct MovementRow {
    qlonglong billKey = 0;  // 出入库单编码 (0: no stock bill)
    QString date;           // 日期 (a date text; empty: today)
    qlonglong productCode = 0;
    QString category;       // 产品类别
    QString name;           // 产品名称
    double qty = 0;         // 数量, without sign
    QString unit;           // 单位
    QString reason;         // 理由
    QString productNo;      // 产品编号
    QString direction;      // 出入库: kIn or kOut
    QString internal = kNo; // 内部调整: kYes or kNo
    QString remark;         // 备注
    QVariant balance;       // 库存余数 (null: left empty)
    QString warehouse;      // 仓库名称
    QString warehouseCode;  // 仓库代号
    QString docNo;          // 单据编号
    QVariant price;         // 单价 (null: left empty)
    QString otherWarehouse; // 对方仓库
};
// Adds the row; returns its 序号.
qlonglong WriteMovementRow(CDbConnection& conn, const MovementRow& row);
// Today as the movement rows' date text "%Y-%m-%d".
QString Today();

// Many movement rows of one save through one recordset: each row given by the values of the
// 出入库明细 fields by position (1-based; a null value keeps the field's default).
class CMovementRows {
public:
    explicit CMovementRows(CDbConnection& conn);
    ~CMovementRows();
    void Add(const QVariant* byPosition, int lastPosition);
    // The row as WriteMovementRow writes it; returns its 序号.
    qlonglong AddRow(const MovementRow& row);
    // The same row without its 序号: inside a unit of work the engine may send it ahead of
    // its answer (see CDbConnection::ExecuteAhead), so that a bill's lines do not wait on it.
    void Send(const MovementRow& row);
    // The same for the rows of a whole bill: on a server they are held and written by
    // SendQueued in a few statements of many rows each (their keys in the order queued); on
    // the file each is sent at once. The caller sends them before its unit of work ends.
    void Queue(const MovementRow& row);
    // Add the same way: held on a server, at once on the file.
    void Queue(const QVariant* byPosition, int lastPosition);
    void SendQueued();
private:
    CRecordset* m_rs;
    CDbConnection& m_conn;
    BoundWrites::CHeldRows m_held; // the rows queued on a server
};

// The movement query's own recordset on 出入库明细: the edits of its current row written
// with the recordset's check that nobody changed the row meanwhile (nothing when it holds no
// edit), or its current row deleted.
void WriteMovementEdits(CRecordset& movements);
void DeleteMovementAt(CRecordset& movements);
// Sets fields of one movement row; false when the row is gone.
bool UpdateMovementRow(CDbConnection& conn, qlonglong key, const FieldValues& fields);
// Deletes one movement row; false when it was gone.
bool DeleteMovementRow(CDbConnection& conn, qlonglong key);
// Deletes every movement row of the product; the number deleted.
int DeleteMovementsOf(CDbConnection& conn, qlonglong code);
// Deletes the movement rows dated before cutoff except those whose 理由 is keepReason.
int DeleteMovementsBefore(CDbConnection& conn, const QVariant& cutoff, const QString& keepReason);
// Deletes the in and out rows dated before cutoff of the products, except the rows keep, in
// one statement; the number deleted.
int DeleteTradeRowsBefore(CDbConnection& conn, const QVariant& cutoff, const QVariantList& codes,
                          const QVariantList& keep);
// The same two for a long job's unit of work that does not need the answers: sent ahead
// (CDbConnection::ExecuteAhead); a row gone meanwhile changes nothing.
void SendMovementUpdate(CDbConnection& conn, qlonglong key, const FieldValues& fields);
void SendMovementDelete(CDbConnection& conn, qlonglong key);
// The in and out rows dated before cutoff of every product (产品编码 not empty), read in
// one plain pass without a recordset: in the table's own order on the file, as stored on
// the server (callers order them as they need). date is the row's 日期 when its 理由 is
// reason, else null.
struct TradeRow {
    qlonglong id = 0; // 序号
    qlonglong code = 0;
    double qty = 0;
    bool in = false;  // 入库 (else 出库)
    QVariant date;
};
void ForTradeRowsBefore(CDbConnection& conn, const QVariant& cutoff, const QString& reason,
                        const std::function<void(const TradeRow&)>& each);
// One batch of the year-end carry-forward, sent ahead (CDbConnection::ExecuteAhead) inside the
// caller's unit of work: the in and out rows dated before cutoff of the products codes are
// deleted except the openings' rows, and each opening's row gets its 数量 and 单价 and the
// fields set (the same for all). On the server both are one statement each, the keys and
// figures bound as arrays; on the file the delete is one statement and the rows are set one
// by one. A row gone meanwhile changes nothing.
struct OpeningRow {
    qlonglong key = 0; // 序号
    double qty = 0;
    double price = 0;
};
void SendCarryForwardBatch(CDbConnection& conn, const QVariant& cutoff, const QList<qlonglong>& codes,
                           const QList<OpeningRow>& openings, const FieldValues& set);
// Around a job that deletes most of the old movement rows product by product: on the file
// the indexes of 出入库明细 that lead with 日期 are dropped (each deleted row would
// otherwise rebalance their pages at random places), and made again from the schema's own
// definitions afterwards. Both join the caller's unit of work; the server keeps its
// indexes (a delete there does not touch them). Making them again is harmless when they
// exist, so a job stopped in between restores them when run again.
void SuspendMovementDateIndexes(CDbConnection& conn);
void RestoreMovementDateIndexes(CDbConnection& conn);
// The product's movement rows reduced to one (its first, or a new one with whenNew) whose
// fields become set. Returns the kept row's 序号.
qlonglong KeepOneMovement(CDbConnection& conn, qlonglong code, const FieldValues& whenNew, const FieldValues& set);

// ---- Rows of many products rewritten at once ------------------------------------------------
// For a job that rewrites the per-warehouse and movement rows of hundreds of products in one
// unit of work (the reinitialisation): a few statements instead of several per product. The
// values are converted for their fields as a recordset converts them and bound as they are,
// so a row ends as a recordset would have written it. fields name columns of the table (never
// input); each row of values follows their order.
namespace Rewrite {
// Deletes the per-warehouse rows whose 编号 / the movement rows whose 序号 are given; the
// number deleted.
int DropWarehouseRows(CDbConnection& conn, QList<qlonglong> keys);
int DropMovementRows(CDbConnection& conn, QList<qlonglong> keys);
// Sets the fields of each row given by its key (编号 / 序号); inside a unit of work the
// statements may be sent ahead of their answers. A row gone meanwhile fails the unit of work
// with the recordset's message that another user changed the data.
using KeyedValues = QList<QPair<qlonglong, QVariantList>>;
void SetWarehouseRows(CDbConnection& conn, const QStringList& fields, const KeyedValues& rows);
void SetMovementRows(CDbConnection& conn, const QStringList& fields, const KeyedValues& rows);
// Sets fields of many product rows (counts among them), each row by its 产品编码 with fields
// of its own; the codes are distinct. Rows with the same fields are written together: on a
// server in one statement (each field's values in one array) where every field is a number
// or a text, else by one prepared statement reused row by row. A row gone meanwhile fails the
// unit of work with the recordset's message that another user changed the data. At a branch
// (by) the change of 门店数, 仓库数 and 库存数 each row sets is the branch's own, written as
// SetProductCounts writes it, read off the rows before any is set.
using ProductRows = QList<QPair<qlonglong, FieldValues>>;
void SetProductRows(CDbConnection& conn, const ProductRows& rows, const BranchSave& by = {});
// Adds the rows in their order (so their keys follow that order).
void AddWarehouseRows(CDbConnection& conn, const QStringList& fields, const QList<QVariantList>& rows);
void AddMovementRows(CDbConnection& conn, const QStringList& fields, const QList<QVariantList>& rows);
// The same for a long job inside its unit of work that does not need the rows' keys (the
// receipt of a branch's movements), whose values are already made fit for their columns
// (converted as a recordset converts them): in one stream (db/BulkRows.h).
void SendMovementRows(CDbConnection& conn, const QStringList& fields, const QList<QVariantList>& rows);
} // namespace Rewrite

// ---- A bill's products, read once ------------------------------------------------------------
// What the lines of a bill read of their products and per-warehouse rows, once for the whole
// bill inside its unit of work, so that the per-warehouse moves are sent ahead.
class CBillStock {
public:
    struct Product {
        QString list;          // 产品编号
        QString warehouseCode; // 仓库代号
        QVariantList fields;   // 产品类别, 序号, 产品名称, 规格型号, 仓库代号: a new row's copy
    };
    CBillStock(CDbConnection& conn, const QList<qlonglong>& codes);
    // The product as read; null when it has none (removed since the checks).
    const Product* Find(qlonglong code) const;
    // The product's list was written since the read: later lines read it again.
    void ListChanged(qlonglong code) { m_changed.insert(code); }
    bool IsListChanged(qlonglong code) const { return m_changed.contains(code); }
    // AddToWarehouseRow sent ahead when the read tells whether the pair has a row; a name that
    // matches a row only without regard to case goes the engine's own way.
    void MoveWarehouseRow(qlonglong code, const QString& name, double signedQty);
    // SendProductCounts for a product of the bill.
    void SendCounts(qlonglong code, const CountChange& change, TotalRule rule = TotalRule::Identity,
                    const BranchSave& by = {});
    // SendProductRow for a product of the bill.
    void SendProductRow(qlonglong code, const FieldValues& set, const CountChange* change,
                        TotalRule rule = TotalRule::Identity, const BranchSave& by = {});
    // From HoldWrites on, on a server, the moves of rows that exist, the new rows and the
    // counts are held and written together (the new rows before the moves), each in one statement of many rows (a row or product met again
    // goes into the next one, so that every change adds to the one before as sent one by
    // one): by Send, which the caller calls when the bill's lines are done (before its unit
    // of work ends) and before it reads a product of the bill again; and before any other
    // write to the per-warehouse rows. A move whose row is gone meanwhile fails the save as
    // SendToWarehouseRow does. Otherwise, and on the file, each is sent at once.
    void HoldWrites();
    void Send();
private:
    struct HeldMove {
        qlonglong code;
        QString name;
        double qty;
    };
    struct HeldNewRow {
        qlonglong code;
        QString name;
        double qty;
        QVariantList fields;
    };
    struct HeldProductRow {
        qlonglong code;
        CountChange change;
        TotalRule rule;
        bool withCounts;  // false: only the fields below
        FieldValues set;  // other fields of the product
        BranchSave by;    // the branch whose change the counts are
    };
    void SendMoves();
    void SendHeldProductRows();
    // the held product changes items of one shape in one statement
    void SendProductRows(bool withCounts, TotalRule rule, const QStringList& fields, const QList<HeldProductRow>& rows,
                         const QList<qsizetype>& items);
    CDbConnection& m_conn;
    QHash<qlonglong, Product> m_rows;
    QSet<qlonglong> m_changed;
    QSet<QPair<qlonglong, QString>> m_pairs, m_foldedPairs;
    QList<HeldMove> m_moves;
    QList<HeldNewRow> m_newRows;
    QList<HeldProductRow> m_productRows;
    bool m_hold = false;
};

// The text "{…}" of a server array of the values (numbers as they are, texts quoted, an empty
// value NULL), bound as one parameter and read by CAST(? AS type ARRAY).
QString ServerArrayText(const QVariantList& values);

// The positions of items split into rounds in which each key comes once: the n-th item of a
// key goes into round n, so that one statement a round, sent one after the other, changes
// each row in the items' order.
template <typename Key>
QList<QList<qsizetype>> Rounds(const QList<Key>& keys)
{
    QList<QList<qsizetype>> rounds;
    QHash<Key, qsizetype> seen;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const qsizetype round = seen[keys[i]]++;
        if (round == rounds.size())
            rounds.append(QList<qsizetype>());
        rounds[round].append(i);
    }
    return rounds;
}

// The products among codes that exist, read in a few queries.
QSet<qlonglong> ExistingProducts(CDbConnection& conn, const QList<qlonglong>& codes);
// Runs sql + " IN (…)" over the keys (as given) in a few queries, calling each for every row found.
void ForKeys(CDbConnection& conn, const QString& sql, const QVariantList& keys,
             const std::function<void(const CRecordset&)>& each);
// The same over the codes, each code once.
void ForCodes(CDbConnection& conn, const QString& sql, QList<qlonglong> codes,
              const std::function<void(const CRecordset&)>& each);

// ---- The two forms of a movement ---------------------------------------------------------------
// Counts and the per-warehouse row of warehouseName together.
void MoveStock(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty,
               const CountChange& change, TotalRule rule = TotalRule::Identity);

// ---- Return of a stock-bill line ---------------------------------------------------------------
// The full return of one line of a stock bill (its 出入库明细 row by 序号): the row is
// deleted; "退" + quantity + unit + product name is appended to the bill header's 备注
// (after "," when it is not empty; cut to 50 bytes); when reverseCounts(the bill's
// direction) says so the counts are reversed: a stock-in line lowers 仓库数, 库存数 and 入库数,
// a stock-out line raises 仓库数 and 库存数 and lowers 出库数. 门店数 and the per-warehouse
// rows stay. All or nothing; false when the row is gone.
// The counts reversed are the branch's own change (BranchSave), the bill header's 仓库名称
// being the branch.
bool ReturnStockBillLine(CDbConnection& conn, qlonglong movementKey,
                         const std::function<bool(const QString& billDirection)>& reverseCounts);

// ---- The clearing of data ---------------------------------------------------------------------
// The stock part of the clearing of the business data.
// The movements are emptied; negative warehouse and shop counts become 0; each product
// keeps at most one per-warehouse row (its first), rewritten at its own warehouse with
// its warehouse count and the remark "初始化", or none when that count is not above 0;
// a product whose counts are not both 0 gets one opening movement "初始化" of its
// warehouse count; 库存数 becomes warehouse + shop count, 上期盘存 the warehouse count,
// 入库数 and 出库数 0. Rows of products that no longer exist are left alone.
//
// Runs inside the caller's unit of work; set-based statements, so that the time does not
// grow with a round trip per product.
// today: the date of the opening movements. stage, when set, is told each step as it
// starts: "出入库明细", "产品(仓库)", "产品(门店)", "产品(盘存)". On the server the movements
// are emptied by TRUNCATE, which is undone with the unit of work like the rest.
void RestartStockFromCounts(CDbConnection& conn, const QDate& today,
                            const std::function<void(const QString&)>& stage = {});

} // namespace StockWriter

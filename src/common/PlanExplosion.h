#pragma once
// The bill-of-materials explosion of purchase planning: for a product and a quantity to
// make, walks its bill of materials, works out what each material needs, nets the stock
// on hand and records what must be bought, as purchase lines (采购明细 fields by position).
//
// Stock is netted on a map of what is still available per product for the whole run:
// later items and later products see what earlier ones took, but no 产品 row is written.
// Two variants share the walk: the plan generation screen (lines merged by name, middle
// units honoured, a note on assemblies) and the monthly plan table (lines of plan order 1
// merged by product code, no unit conversion).
//
//   CPlanExplosion run(conn, PlanVariant::Screen);
//   run.Explode(LoadBomTree(path, name), qty);   // per order line
//   FinishPlanLines(run.m_lines);                // whole quantities, amounts

#include "common/BomTree.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class CDbConnection;
class CRecordset;

// 采购明细 positions (the purchase grid's columns).
namespace PlanCol {
enum : int {
    RowNo = 0, Key = 1, Order = 2, Code = 3, Category = 4, Name = 5, Unit = 6, Need = 7, OnHand = 8, Buy = 9,
    Mark = 10, Remark = 11, Warehouse = 12, Supplier = 13, Date = 14, Price = 15, Amount = 16, Receipt = 17,
    Count = 18 // cells per line, including column 0
};
}

enum class PlanVariant { Screen, Monthly };

// The fields of a product that planning reads.
struct PlanProduct {
    qint64 code = 0;
    bool matches = false; // the stored code reads exactly as the code written
    QString category, name, model, unit, midUnit, warehouse, supplier, color;
    double coef1 = 0, coef2 = 0, lastCost = 0, stock = 0;
};

// The product cache of one run: every product read once, by its code bound as an integer.
class CPlanProducts {
public:
    explicit CPlanProducts(CDbConnection& conn) : m_conn(conn) {}
    // The product of a code text, or null when there is no such row (or the text is no
    // whole number).
    std::optional<PlanProduct> Find(const QString& codeText);
    // Reads the products of many codes at once (a run's bills of materials), so that
    // Find needs no query for them.
    void Prefetch(const QVector<qint64>& codes);

private:
    void Load(const QVector<qint64>& codes);
    CDbConnection& m_conn;
    QHash<qint64, std::optional<PlanProduct>> m_cache;
};

class CPlanExplosion {
public:
    CPlanExplosion(CDbConnection& conn, PlanVariant variant);

    // The purchase lines so far, each PlanCol::Count cells.
    QVector<QStringList> m_lines;

    // Explodes every top-level item of the tree for qty units of its product.
    void Explode(const CBomTree& tree, double qty);
    // Reads the products of every item of the trees at once.
    void Prefetch(const std::vector<const CBomTree*>& trees, const QStringList& moreCodes = {});
    // One item and, where stock falls short, its sub-items.
    void PlanBomNode(const CBomNode& item, double qty, const QString& rootText);
    // The screen's line for an ordered product without a bill of materials: the product
    // itself, to buy what the available stock does not cover; nothing is consumed.
    void AddUnplannedLine(const QString& code, const QString& category, const QString& name,
                          const QString& unitCell, const QString& qtyText, const QString& warehouse);
    // What is still available of a product in this run.
    double Available(const PlanProduct& p) const;

    CPlanProducts& Products() { return m_products; }

    // Where the run's notices go (an item whose product is gone): a message box each when
    // unset, else this function, for a run beside the window that shows them afterwards.
    std::function<void(const QString& text)> m_notify;

private:
    int FindLine(const QString& key, int col) const;
    // True when an item's quantity counts the product's middle unit (screen variant).
    bool InMiddleUnits(const PlanProduct& p, const QString& unitWord) const;

    PlanVariant m_variant;
    CPlanProducts m_products;
    QHash<qint64, double> m_available;
    mutable QHash<QString, int> m_index; // first line of each merge key
    mutable int m_nIndexed = 0;
};

// The planning texts of numbers: "%8.2f" without trailing zeros and point, then without
// leading blanks (ShortNumber) or with them (PaddedNumber).
QString ShortNumber(double v);
QString PaddedNumber(double v);
// A cell read as a number (blanks ignored, empty = 0).
double CellNumber(const QString& text);

// After the screen's computation: row numbers, 拟购数 a whole number of at least 1 (a
// fraction rounds up), 金额 = 拟购数 × 单价.
void FinishPlanLines(QVector<QStringList>& lines);

// One row of a monthly production plan table: grid columns 2 (产品编码), 4 (产品名称,
// "(…)" cut off) and 5 (the quantity).
struct MonthlyPlanRow {
    QString code, name, qty;
};

// The rows exploded (stock netted in memory, nothing written): the lines of plan order 1.
// Rows of quantity 0 are left out; a row whose composition file is missing is skipped and
// the first such one named in *missing ("名称:无成本核算数据！").
QVector<QStringList> ExplodeMonthlyPlan(CDbConnection& conn, const QVector<MonthlyPlanRow>& rows, QString* missing);

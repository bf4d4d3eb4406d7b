#pragma once
// Process wage rates (产品工序工资): one hourly wage (工时工资) and one piece wage (计件工资) per
// process of a product; the dispatch reads them, and their sum per product is the labour cost
// (人工费用) of the product's cost file.
//
// A rate row is held as the wage grid shows it: 10 texts, index n = field n (1 序号, 2 产品编码,
// 3 产品名称, 4 规格, 5 工序编码, 6 工序名称, 7 工时工资, 8 计件工资, 9 仓库代号), index 0 the
// row number; 序号 is empty until saved.
//
// The rows belong to one product, the one whose rows the grid shows (RateProduct): moves,
// the save and the cost file use it, never a product row selected later.

#include "core/Rights.h"
#include "save/SaveOutcome.h"

#include <QStringList>

#include <array>
#include <vector>

class CDbConnection;

namespace Rate {
enum Field {
    Key = 1, ProductCode = 2, ProductName = 3, Spec = 4, ProcessCode = 5, ProcessName = 6,
    HourlyWage = 7, PieceWage = 8, WarehouseCode = 9,
};
constexpr int kFields = 9;
} // namespace Rate

namespace ProcessWage {

inline QString Table() { return QStringLiteral("产品工序工资"); }
inline QString SelectProductText() { return QStringLiteral("请在表中选择一种产品再按此按钮！"); }
inline QString SelectRowText() { return QStringLiteral("请选择要删除的行！"); }
inline QString SelectAddRowText() { return QStringLiteral("请选择要加入的行！"); }
inline QString DeleteQuestion() { return QStringLiteral("确实要删除吗？"); }

// The warehouses of the screen: those the rights admit whose name holds "成品" (all that
// exist for the administrator… whose names hold "成品" too).
std::array<bool, RIGHTS_WAREHOUSE_SLOTS> AllowedWarehouses(int rights);
// "" when the screen may open; "无此操作权限(有派工权才行)!" without the dispatch right;
// "无此操作权限!" when warehouses exist but none is allowed.
QString Refusal(int rights);

// The base queries (warehouse filter only) and the lists of the screen.
SqlText Products(int rights, const QString& productCode = {}); // + " Order by 序号"
SqlText Rates(int rights, const QString& productCode);            // the product's rows
SqlText Processes(int rights, const QString& categoryPath = {});  // + LIKE path%
// The product list of a category (every warehouse; the root: all products).
SqlText ProductsOfCategory(const QString& categoryPath);

// The product the rows belong to.
struct RateProduct {
    QString code, name, spec;
    bool IsEmpty() const { return code.trimmed().isEmpty(); }
};

struct Row {
    QStringList cells;  // Rate::kFields + 1 texts
    QStringList filled; // as read; empty for a row not yet saved
    bool IsNew() const { return filled.isEmpty(); }
};

// A new row for the product and a process (工序 fields by position: 1 code, 4 name, 6 hourly
// wage, 12 warehouse, 16 piece wage), numbered number.
Row NewRow(const RateProduct& product, const QStringList& process, int number);
// 工时工资 + 计件工资 over the rows, leading numbers (text that is no number counts 0).
double Total(const std::vector<Row>& rows);

// "<": a row not yet saved leaves the list (the numbers below it stay); a saved one is
// deleted at once and the rows from it down are numbered again.
CSaveOutcome RemoveRow(CDbConnection& conn, std::vector<Row>& rows, int index);
// "<<": asks DeleteQuestion, then deletes every saved row shown in one unit of work; the
// list is emptied.
CSaveOutcome RemoveAll(CDbConnection& conn, CSaveQuestions& ask, std::vector<Row>& rows);

struct SaveResult {
    double total = 0;
    QString costFile; // the cost file written ("" when none)
};
// 保存: the changed and new rows in one unit of work, then the labour cost into the cost
// file dataDir + "成本核算/" + name + "[" + code + "].dat" (its other three values kept). A cost
// file that cannot be written is told in the Saved outcome's message; the rates stay.
CSaveOutcome Save(CDbConnection& conn, const RateProduct& product, std::vector<Row>& rows, const QString& dataDir,
                  SaveResult* result = nullptr);

} // namespace ProcessWage

#pragma once
// 盘点表: the repair of negative and inconsistent counts of listed products, and the count
// sheet workbook of the list's rows with its totals row.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct CSaveContext;

class CDbConnection;

namespace CountSheet {

// The operator whose sheets show the colour before the product name.
inline QString ColourFirstOperator() { return QStringLiteral("Quomby"); }
// The message when the workbook cannot be written.
inline QString CannotStartExcelText() { return QStringLiteral("Cannot   start   Excel."); }
// The message when the repair failed (nothing written), before the database's message.
inline QString RepairFailedText() { return QStringLiteral("保存失败，数据没有改变："); }

// One product's counts repaired: a negative 门店数 goes into 仓库数, then a negative 仓库数
// into 门店数 (neither left below 0), and 库存数 = 仓库数 + 门店数. True when any changed.
bool RepairCounts(double& store, double& warehouse, double& stock);

// A product's counts as its repair left them.
struct CountFix {
    qlonglong code = 0;
    double store = 0, warehouse = 0, stock = 0;
};

// Repairs those of the products in 产品 whose counts need it (values read afresh, one unit
// of work on the context's connection) and returns their repaired counts; at a branch (the
// context's warehouse) each repair is written as the branch's own change. Database errors
// throw CDbException (nothing written).
// progress, when given, hears the products examined (of those whose counts may need it) and
// may stop the repair by throwing (CJobStopped): nothing is written then.
QVector<CountFix> RepairProducts(const CSaveContext& context, const QSet<qlonglong>& codes,
                                 const std::function<void(qint64 done, qint64 total)>& progress = {});

// One row of the list as the sheet takes it (the cell texts).
struct SheetLine {
    QString colour, name, model, unit, cost, opening, in, inAmount, out, outAmount, stock, remark;
};

// The sheet: the thirteen titles, one row per line and the totals row; user decides whether
// the colour comes before the name.
QVector<QStringList> SheetRows(const QVector<SheetLine>& lines, const QString& user);
// The same a row at a time (a long list is never held whole): the titles, each line's row
// (its figures added to sums) and, after the last, the totals row.
struct SheetSums {
    double opening = 0, in = 0, inAmount = 0, out = 0, outAmount = 0, stock = 0, value = 0;
};
QStringList SheetTitles();
QStringList SheetRow(const SheetLine& line, bool colourFirst, SheetSums& sums);
QStringList TotalsRow(const SheetSums& sums);
// Whether the sheets of user show the colour before the name.
inline bool ColourFirst(const QString& user) { return user == ColourFirstOperator(); }
// Sheet columns (from 0) that are text cells whatever they hold: name, model, unit, remark.
inline bool IsTextColumn(int col) { return col < 3 || col == 12; }

// Writes the rows as a workbook (numbers as number cells). False with the reason.
bool WriteWorkbook(const QString& path, const QVector<QStringList>& rows, QString* error = nullptr);

} // namespace CountSheet

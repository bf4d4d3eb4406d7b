#pragma once
// The rules of the purchase plan editor without its window: the lists of the operator's
// warehouses (products, purchase orders, lines), the category and day filters, a new line
// from a product, the save of the lines, the deletion of one line and the workbook export.

#include "purchasing/PurchasePlanGen.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class CDbConnection;

class CJobProgress;

namespace PlanEdit {

// The base query of a table (产品, 采购单 or 采购明细) limited to the operator's
// warehouses: every row for the administrator or when no warehouse is loaded, none
// without a warehouse right.
PlanQuery WarehouseQuery(const QString& table);
// The products of a category path appended to the products query: false with the refusal
// "类别“…”的长度不能大于50,请重新编辑类别" in *refusal for a path longer than 50 bytes (the
// query unchanged). The root (an empty path) adds nothing.
bool AddCategoryFilter(PlanQuery& q, const QString& path, QString* refusal);
// The orders of one day: [00:00 of the day, 00:00 of the next).
void AddDayFilter(PlanQuery& q, const QDate& day);
// The lines of one order; a code that is no number lists none.
void AddOrderFilter(PlanQuery& q, const QString& orderCode);

// A new plan line (采购明细 cells by position) for a product (产品 cells by position):
// 采购单编码 1, the name with "(规格型号)" and " 颜色", cut to 30 bytes, 现有数 = 库存数.
QStringList NewLineFromProduct(const QStringList& product);

// One row of the lines grid with whether it changed since the fill.
struct EditLine {
    QStringList cells; // 采购明细 cells by position, [0] unused
    bool changed = false;
};
// 保存: the changed rows only, in one transaction: a row without 序号 is added, a row whose
// record still exists is updated, a row whose record was deleted meanwhile is left out.
// Saved; Refused before anything is written for a cell that does not fit its field
// ("abc数字中有非法字符！", "12/14日期格式不对！"); Failed with the database's message
// (nothing written).
CSaveOutcome SaveLines(CDbConnection& conn, const QVector<EditLine>& lines);
// 删除 of a saved line: asks "确实要删除吗？" when the record exists and deletes it on Yes.
// False when the operator refused (the grid row stays).
bool DeleteSavedLine(CDbConnection& conn, const QString& key, CSaveQuestions& ask);

// The workbook of the lines grid: the columns given (display order) with their titles in
// row 1 and the rows below; texts starting with "00" stay texts. False with
// "Cannot   start   Excel." in *error when the file cannot be written.
bool ExportLines(const QString& path, const QStringList& titles, const QVector<QStringList>& rows, QString* error);
// The same, the rows read one by one as they are written (row(r), r = 0 … count - 1); job,
// when given (the export runs beside the window), hears the rows written and may stop it
// (CJobStopped: the old file stays) until the file takes the old one's place.
bool ExportLines(const QString& path, const QStringList& titles, int count,
                 const std::function<QStringList(int r)>& row, QString* error, CJobProgress* job = nullptr);

} // namespace PlanEdit

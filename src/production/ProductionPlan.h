#pragma once
// The rules of the production plan screen (生产计划单) without a window: who may open it,
// the queries of a day or an order, the grid's columns, saving the cells edited since the
// fill, deleting a row, the process names file and the dates of the automatic scheduling.

#include "core/Rights.h"
#include "db/DbTypes.h"
#include "save/SaveOutcome.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <vector>

class CDbConnection;
class CRecordset;

namespace ProductionPlan {

// "无此操作权限!" when the operator may not open the screen, empty when he may: the
// administrator, or the 生产 right; in the production edition (tradingEdition false) also
// one warehouse.
QString OpenRefusal(int rights, bool tradingEdition);

// ---- Queries ------------------------------------------------------------------------------
enum class DateKind { Release = 0, Acceptance = 1 };
// A day's rows: released on it, or accepted during it; ordered by 生产单编码 when ordered.
SqlText DayRows(const QDate& day, DateKind kind, bool ordered);
// 查找: a whole order number lists its rows; an empty text lists the day; any other text
// lists nothing.
SqlText FindRows(const QString& text, const QDate& day, DateKind kind);

// ---- Columns ------------------------------------------------------------------------------
struct Layout {
    QStringList fields;  // index c: the field of grid column c (index 0 "序号")
    QStringList titles;  // index c: the column's title
    std::vector<int> width;
    int Fields() const { return int(fields.size()) - 1; }
    int ColumnOfName(const QString& name) const;
};
// processNames: the first seven titles of columns 16 to 22.
Layout PlanLayout(const QVector<CDbField>& columns, const QStringList& processNames);
// Column numbers of the fields the screen reads.
enum Column : int {
    ColKey = 1, ColRelease = 2, ColOrder = 3, ColProduct = 4, ColModel = 6, ColSpec = 7, ColQty = 9,
    ColStatus = 15, ColFirstProcess = 16, ColLine = 23
};
QStringList StatusChoices(); // 已下单, 已下料, 已完成, 已取消, 已发货

// The texts of the records of a result, by grid column (column 0 empty), and their keys.
std::vector<QStringList> ReadRows(CRecordset& rs, const Layout& layout);

// ---- Saving and deleting ------------------------------------------------------------------
struct CellEdit {
    QString field;
    QString original; // the text of the fill
    QString text;     // the text to store
};
struct RowEdit {
    QString key; // 编号
    int row = 0; // grid row
    std::vector<CellEdit> cells;
};
struct SaveReport {
    CSaveOutcome outcome;
    int written = 0;
    std::vector<int> keptRows; // rows not written: deleted or changed elsewhere
};
// 保存: the rows' edited cells in one unit of work. A row without a key is skipped; a
// row whose record is gone is named ("未找到编号"), not recreated; a row whose edited
// fields another workstation changed meanwhile is left and named. An emptied cell empties
// a text field and clears a number or date field.
SaveReport Save(CDbConnection& conn, const std::vector<RowEdit>& rows);
// 删除: asks "确实要删除吗？", then deletes the record of the key (none for an empty key).
CSaveOutcome Delete(CDbConnection& conn, const QString& key, CSaveQuestions& ask);
QString DeleteQuestion();

// ---- Process names ------------------------------------------------------------------------
// 工序名称.txt of the data folder; created with the seven default names (CR LF) when missing.
QString ProcessNamesPath(const QString& dataDir);
bool EnsureProcessNamesFile(const QString& dataDir);
// Reads the file into the process names (the application's): slots from 0, at most seven,
// the slot after the last "入库", the slots after that unchanged; processCount the names
// read. False when it cannot be read (both left unchanged).
bool ReloadProcessNames(const QString& dataDir, QString (&processNames)[8], int& processCount);

// ---- Scheduling ---------------------------------------------------------------------------
// The seven start dates "MM-dd": the release day plus each process's day.
QStringList ScheduleDates(const QDate& release, const std::array<int, 7>& days);

} // namespace ProductionPlan

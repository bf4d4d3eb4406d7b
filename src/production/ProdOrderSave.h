#pragma once
// Saving and deleting on the production order query screen, without a window. Every save
// checks every edited cell first (the first refusal comes back with its row and field and
// nothing is written), asks its questions through CSaveQuestions, then writes in one unit
// of work with its operation-log row.
//
// Only the cells edited since the fill are written, each only when not empty (an emptied
// cell never clears a field). A row is found by its key; a row whose edited fields another
// workstation changed since the fill is left as it is and named in the outcome's notice.

#include "production/ProdOrderQuery.h"
#include "save/SaveOutcome.h"

#include <QString>
#include <QStringList>

#include <vector>

class CDbConnection;

namespace ProdOrderSave {

// The message of a row changed meanwhile by another workstation.
QString ChangedMeanwhileText();

struct CellEdit {
    QString field;    // the field's name
    QString original; // the text the fill showed
    QString text;     // the text to store
};
struct RowEdit {
    QString key; // the row's key cell (生产单编码 / 配件单编码, 序号, 编号)
    int row = 0; // the grid row, for the refusal
    std::vector<CellEdit> cells;
};
struct TableEdits {
    QString table;
    QString keyField;
    QString notFoundText; // "未找到生产单", "未找到序号"
    std::vector<RowEdit> rows;
};

struct SaveReport {
    CSaveOutcome outcome;
    int written = 0;
    std::vector<int> skippedRows; // grid rows not found or changed meanwhile (by table)
};

// 保存订单: the edited cells of the order grid (log "保存订单").
SaveReport SaveOrders(CDbConnection& conn, const ProdOrderQuery::Mode& mode, const TableEdits& orders,
                      const QString& user);
// 保存明细: the edited cells of the line grid and of the door-size grid in one unit of work
// (log "保存明细"). 技术要求 and 备注 are cut to their sizes.
SaveReport SaveLines(CDbConnection& conn, const ProdOrderQuery::Mode& mode, const TableEdits& lines,
                     const TableEdits& sizes, const QString& user);

// The order focus: the order's lines without a 客户 take the order's customer.
void FillLineCustomers(CDbConnection& conn, const ProdOrderQuery::Mode& mode, const QString& orderKey,
                       const QString& customer);

// ---- Deletion -------------------------------------------------------------------------------

// A whole order: asks "确实要删除“客户”的订单“name”吗？…", then removes the header, its lines
// and the door sizes of every line in one unit of work with the log row "删除订单:" + key.
// An empty key: "编码为空，请检查数据"; a header not found: "未找到生产单".
CSaveOutcome DeleteOrder(CDbConnection& conn, const ProdOrderQuery::Mode& mode, const QString& orderKey,
                         const QString& customer, const QString& name, const QString& user, CSaveQuestions& ask);
// One line with its door sizes: asks "确实要删除“产品名称”吗？…".
CSaveOutcome DeleteLine(CDbConnection& conn, const ProdOrderQuery::Mode& mode, const QString& lineKey,
                        const QString& productName, CSaveQuestions& ask);
// One door-size row: asks "确实要删除“text”吗？"; only in mode 装修单 is anything deleted.
CSaveOutcome DeleteSize(CDbConnection& conn, const ProdOrderQuery::Mode& mode, const QString& sizeKey,
                        const QString& text, CSaveQuestions& ask);

// 增加产品's question.
QString AddProductQuestion(const ProdOrderQuery::Mode& mode, const QString& orderKey);

// The column of that name, or null.
const CDbField* FieldOf(const QVector<CDbField>& columns, const QString& name);
// The stored text is what the grid showed: the same text, a blank for 0, the same number
// ("2.3" and "2.30") or the same date ("2024-3-5" and "2024-03-05").
bool SameAsShown(const QString& stored, const QString& shown);

} // namespace ProdOrderSave

#pragma once
// 保存 of a warehouse's stock list (产品仓库分布) without its window: the edited rows, each
// into the record of its key (a row whose record is gone is added with all its fields). Every
// cell is checked first; a row with a refused value is told through the questions' Notify and
// left out. Then one unit of work writes the rows: only the edited fields, each only while the
// record holds what the list read (else "数据已被其他用户修改，请刷新后再试" and nothing is
// written). A database refusal fails the save with "保存失败，数据没有改变：…".

#include "save/SaveOutcome.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

class CRecordset;
struct CSaveContext;

namespace WarehouseStockSave {

// One edited row of the list.
struct Row {
    int row = 0;     // the list's row, handed back in the result
    QString keyText; // the text of its key cell (the first field)
    QList<QPair<QString, QString>> cells; // every field after the key with the cell's text, in order
    QSet<QString> edited;                 // the fields edited
};

struct Result {
    CSaveOutcome outcome;
    int rowsWritten = 0; // 0 unless saved
    int rowsRefused = 0;
    QList<int> checkedRows;          // the rows that passed the checks
    QHash<int, qlonglong> addedKeys; // the key of a row's added record (kept even when the save failed)
    QHash<qlonglong, QHash<QString, QString>> storedTexts; // what the save stored, by key and field
};

// listed: the list's recordset (what it read); stored: the texts earlier saves stored since.
Result Save(const CSaveContext& context, const QList<Row>& rows, const CRecordset& listed,
            const QHash<qlonglong, QHash<QString, QString>>& stored, CSaveQuestions& ask);

} // namespace WarehouseStockSave

#pragma once
// The product catalogue of the base data without its window: the product list
// (CCatalogList) and every command that changes products through the list (save, delete,
// clear, moves, renumber, add and edit, category renames, Excel export and import, adding
// to the production plan).
//
// The commands show no message box: they ask through the CSaveQuestions given and return
// what the operator is to be told as a CSaveOutcome (a refusal, a stop, a failure with the
// database's message, and as its notices what was left out). The screen's half
// (CatalogBoxes.h) shows them; tests drive this class with a bare grid and answer from a
// table. What a command needs of the operator comes in m_context. Every outside value in a
// query is a bound parameter.

#include "common/CatalogList.h"
#include "core/LongJob.h"
#include "core/SaveContext.h"
#include "masterdata/CatalogWrite.h"
#include "masterdata/ProductDetailRules.h"
#include "save/SaveOutcome.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

// Result of a list editing command that may write several rows.
struct CatalogSaveResult {
    int rowsWritten = 0;
    int rowsRefused = 0;
    bool ok = true; // false when the database refused the save (nothing written)
    // what the operator is told: the refused values as notices (those the writes refused
    // first), a failure's message
    CSaveOutcome outcome;
};

namespace Catalog {
inline QString NoCodeText() { return QStringLiteral("编码为空，请检查数据"); }
inline QString NoCategoryText() { return QStringLiteral("请先选择一个类别或在类别栏按右键增加类别!"); }
// "保存失败，数据没有改变：" and the database's message.
QString FailureText(const QString& description);
} // namespace Catalog

class CCatalogModel : public CCatalogList {
public:
    // The operator's connection, rights and pinyin codes (the screen sets it).
    CSaveContext m_context;

    // ---- Editing through the grid -----------------------------------------------------
    // The operator edited a cell: remembered by product and field so that 存盘 writes it.
    void MarkEdited(int row, int col);
    bool HasEdits() const { return !m_edited.isEmpty(); }
    void ResetEdits() { m_edited.clear(); }
    // 存盘: raises 零售价 to 最后进价 where it is lower and writes the edited cells of every
    // listed product, in one transaction. A refused value is told (a notice) and its row is
    // not written.
    CatalogSaveResult Save();
    // 删除: the focused row's product (asks first).
    CSaveOutcome DeleteRow(int row, CSaveQuestions& ask);
    // Runs a job and returns how it ended (the screen: beside the window, with the title).
    using JobRunner = std::function<JobOutcome(const QString& title, const JobWork& work)>;
    // 清空: all rows or the range typed in the query box (administrator only); *removed gets
    // the rows removed. A row without a code is left, told as a notice. The products are
    // deleted in one unit of work as a job of run (empty: RunJobHere), which tells the rows
    // done and may be stopped (nothing deleted) until it commits.
    CSaveOutcome ClearRows(const QString& rangeText, CSaveQuestions& ask, int* removed, const JobRunner& run = {});
    // ↑ / ↓: one step (target 0) or to a target row (asks first); saves, *saved getting the
    // save's result. False when nothing moved.
    bool MoveUp(int target, CSaveQuestions& ask, CatalogSaveResult* saved);
    bool MoveDown(int target, CSaveQuestions& ask, CatalogSaveResult* saved);
    // 更新序号: numbers the list's products from the start number (empty = 1), refreshes
    // their 拼音码; returns the suggested next start (the smallest multiple of ten that is
    // at least n + 10). *outcome gets a failure (nothing written).
    QString Renumber(const QString& startText, CSaveOutcome* outcome);

    // ---- Adding and editing one product -------------------------------------------------
    // Runs the record editor (installed by the screen; tests install their own).
    std::function<bool(CProductDetailData&)> m_pfnRunEditor;
    // 增加: the new-product operation below the current row. Stopped (no message) when the
    // editor was cancelled.
    CSaveOutcome AddProduct();
    // 修改: the focused row's product through the editor. Stopped (no message) when the
    // editor was cancelled or the product is gone.
    CSaveOutcome EditProduct(int row);

    // ---- Categories -------------------------------------------------------------------
    // A rename or a move of a category from oldPath to newPath: every listed row whose
    // 产品类别 begins with oldPath gets newPath in its place, the products are written,
    // and the tree's bytes (the category file's text) are written to the category file, all
    // or nothing. A failure when either failed; then neither the products nor the file
    // changed.
    CSaveOutcome RenameCategory(const QString& oldPath, const QString& newPath, const QByteArray& treeBytes,
                                const QString& treeFile);

    // ---- Export, import, plan -------------------------------------------------------------
    // Writes the listed products (shown columns) to an .xlsx workbook, row by row, as a job run
    // by run (the screen's runs it beside the window; none: here): the list is taken now and
    // the job reads only what it took. A failure with the writer's message; Stopped when the
    // job was stopped (the old file stays).
    using JobRun = std::function<JobOutcome(const JobWork& work)>;
    CSaveOutcome ExportExcel(const QString& path, const JobRun& run = {});
    // Reads sheet1 of an .xlsx or .xls file into 产品 (administrator only), all or nothing, as a
    // job run by run (its reading, checking and writing; stoppable until the products are
    // written); the list is then read again. *imported gets the number of rows imported (-1 on
    // a refusal, a failure or a stop).
    CSaveOutcome ImportExcel(const QString& path, int* imported, const JobRun& run = {});
    // 加入计划 of a row: both plan tables in one transaction; Saved with the notice
    // "…已成功加入生产计划表！".
    CSaveOutcome AddToPlan(int row);

protected:
    void OnListOpened() override { m_storedTexts.clear(); }
    void OnEditsDropped() override { m_edited.clear(); }
    // The list read again after an import: here whole; a screen reads its first screen at once
    // and the rest beside the window, as it opens.
    virtual void ListAgain(const SqlText& query)
    {
        OpenList(query);
        FillGrid();
    }

private:
    // The import's job: the sheet read, checked and written in one unit of work.
    CSaveOutcome ImportRows(const QString& path, CJobProgress& job, int* imported);
    // WriteProductField with its refusal added to *notices (told after the unit of work).
    static bool WriteField(CRecordset& rs, const QString& field, const QString& text, QStringList* notices);
    bool WriteEditedRow(int row, const QSet<int>& fields, const CListedRows& listed, QHash<int, QString>& storedTexts,
                        QStringList* notices);
    CDbConnection& Connection() const { return m_context.Connection(); }
    bool SwapRows(int a, int b, bool bumpEqualOrder, int lowerRow);
    // edited fields by product code
    QHash<QString, QSet<int>> m_edited;
    // the texts saves stored since the list was read, by product code and field
    QHash<QString, QHash<int, QString>> m_storedTexts;
};

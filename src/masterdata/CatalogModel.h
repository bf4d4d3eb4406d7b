#pragma once
// The product catalogue of the base data without its window: the product list
// (CCatalogList) and every command that changes products through the list (save, delete,
// clear, moves, renumber, add and edit, category renames, Excel export and import, adding
// to the production plan).
//
// The screen (CProductCatalogDlg) derives from this class and adds the window; tests
// drive it with a bare grid. Messages go through AfxMessageBox. Every outside value in a
// query is a bound parameter.

#include "common/CatalogList.h"
#include "masterdata/CatalogWrite.h"
#include "masterdata/ProductDetailRules.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// Result of a list editing command that may write several rows.
struct CatalogSaveResult {
    int rowsWritten = 0;
    int rowsRefused = 0;
    bool ok = true; // false when the database refused the save (nothing written)
};

class CCatalogModel : public CCatalogList {
public:
    // ---- Editing through the grid -----------------------------------------------------
    // The operator edited a cell: remembered by product and field so that 存盘 writes it.
    void MarkEdited(int row, int col);
    bool HasEdits() const { return !m_edited.isEmpty(); }
    void ResetEdits() { m_edited.clear(); }
    // 存盘: raises 零售价 to 最后进价 where it is lower and writes the edited cells of every
    // listed product, in one transaction. A refused value is reported and its row is not
    // written.
    CatalogSaveResult Save();
    // 删除: the focused row's product (asks first).
    bool DeleteRow(int row);
    // 清空: all rows or the range typed in the query box (administrator only).
    int ClearRows(const QString& rangeText);
    // ↑ / ↓: one step (target 0) or to a target row; saves. False when nothing moved.
    bool MoveUp(int target = 0);
    bool MoveDown(int target = 0);
    // 更新序号: numbers the list's products from the start number (empty = 1), refreshes
    // their 拼音码; returns the suggested next start (the smallest multiple of ten that is
    // at least n + 10).
    QString Renumber(const QString& startText);

    // ---- Adding and editing one product -------------------------------------------------
    // Runs the record editor (installed by the screen; tests install their own).
    std::function<bool(CProductDetailData&)> m_pfnRunEditor;
    // 增加: the new-product operation below the current row. False when nothing was added.
    bool AddProduct();
    // 修改: the focused row's product through the editor.
    bool EditProduct(int row);

    // ---- Categories -------------------------------------------------------------------
    // A rename or a move of a category from oldPath to newPath: every listed row whose
    // 产品类别 begins with oldPath gets newPath in its place, the products are written,
    // and the tree is written to the category file, all or nothing. False (message shown)
    // when either failed; then neither the products nor the file changed.
    bool RenameCategory(const QString& oldPath, const QString& newPath, QTreeWidgetItem* root,
                        const QString& treeFile);
    // Writes a tree (pre-order, depth blanks, CR LF) to the file through a temporary copy.
    static QByteArray TreeFileBytes(QTreeWidgetItem* root);

    // ---- Export, import, plan -------------------------------------------------------------
    // Writes the listed products (shown columns) to an .xlsx workbook. False with a message.
    bool ExportExcel(const QString& path);
    // Reads sheet1 of an .xlsx or .xls file into 产品 (administrator only), all or nothing.
    // Returns the number of rows imported, -1 on refusal or failure (message shown).
    int ImportExcel(const QString& path);
    // 加入计划 of a row: both plan tables in one transaction. False with the message.
    bool AddToPlan(int row);

protected:
    void OnListOpened() override { m_storedTexts.clear(); }
    void OnEditsDropped() override { m_edited.clear(); }

private:
    // WriteProductField with its refusal shown after the unit of work.
    static bool WriteField(CRecordset& rs, const QString& field, const QString& text);
    bool WriteEditedRow(int row, const QSet<int>& fields, const CListedRows& listed, QHash<int, QString>& storedTexts);
    bool SwapRows(int a, int b, bool bumpEqualOrder, int lowerRow);
    // edited fields by product code
    QHash<QString, QSet<int>> m_edited;
    // the texts saves stored since the list was read, by product code and field
    QHash<QString, QHash<int, QString>> m_storedTexts;
};

#pragma once
// The product catalogue screen "产品名称管理": the category tree on the left with the
// picture box under it, the product grid on the right, and the list commands below.
// The rules live in CCatalogModel and their message boxes in CCatalogBoxes, which the screen
// derives from; the screen adds the controls, the tree and the file dialogs.

#include "common/ResizableDlg.h"
#include "masterdata/CatalogBoxes.h"

#include <QImage>

#include <functional>

class CChoiceGridCtrl;
class CTreeCtrlEx;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidgetItem;
struct GRID_NOTIFY;

class CProductCatalogDlg : public CResizableDlg, public CCatalogBoxes {
    Q_OBJECT
public:
    enum { IDD = 133 };
    explicit CProductCatalogDlg(QWidget* parent = nullptr);
    ~CProductCatalogDlg() override;

    // The openers run the screen with exec(); it runs OnInitDialog first.
    int exec() override;

    bool OnInitDialog() override;
    void OnTimer();
    void OnOK() override;      // 存盘 (does not close)
    void OnCancel() override;  // 返回: writes the column widths and closes
    void OnTreeSelChanged(QTreeWidgetItem* item);
    void OnExactCategory();
    void OnGridEnterCell(int row, int col);
    void OnGridEndEdit(int row, int col);
    void OnQuery();
    void OnQueryTextChange();
    void OnDelete();
    void OnClearRows();
    void OnMoveUp();
    void OnMoveDown();
    void OnRenumber();
    void OnAdd();
    void OnEdit();
    void OnPrint();
    void OnExcelExport();
    void OnExcelImport();
    void OnAddToPlan();
    void OnSplitProduct();
    void ShowMovedRow();
    void OnEditCategories();
    void OnContextMenu(const QPoint& pos);
    void OnAddTreeItem();
    void OnDeleteTreeItem();
    void OnRenameTreeItem();
    void OnTreeExNotify(int code);

    QString GetCategoryPath(QTreeWidgetItem* item) const;
    // Starts filling the grid from the list recordset: the first screen at once, the rest
    // in steps from the event loop while the progress bar moves.
    void StartFill(const SqlText& query);

    CTreeCtrlEx* m_Tree = nullptr;
    QTreeWidgetItem* m_hRoot = nullptr;
    QTreeWidgetItem* m_hHitItem = nullptr;
    CChoiceGridCtrl* m_Grid = nullptr;
    QString m_strOldPath;
    bool m_bTreeBusy = false;
    QImage m_picProduct;
    QProgressBar* m_ctlProgress = nullptr;

    // Tests answer the file dialogs through this hook (empty path = cancelled).
    static std::function<QString(bool save)> s_pfnChooseFile;

protected:
    // After an import: the first screen at once, the rest read beside the window (StartFill).
    void ListAgain(const SqlText& query) override;

private:
    QPushButton* Button(int id) const;
    // For a command that goes through every row: a list still read is waited for in a job
    // beside the window (never on its thread). False when 停止 was pressed.
    bool WholeListBeside(const QString& command);
    void ShowPicture(const QByteArray& bytes);
    void ReloadTree();
    QString ChooseFile(bool save);
    QLabel* m_pictureBox = nullptr;
    QLineEdit* m_queryEdit = nullptr;
    QCheckBox* m_exactBox = nullptr;
    QTimer* m_fillTimer = nullptr;
    QTimer* m_openTimer = nullptr; // the opening list, once, unless a list was asked for first
    bool m_bProductPicture = false;
};

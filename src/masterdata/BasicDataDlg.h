#pragma once
// The base-data editor of customers, suppliers, employees, processes and the stock rows
// per warehouse: a category tree on the left, the rows of the selected category in a grid
// on the right, commands along the bottom. The opener sets m_strTable (the mode, also the
// caption) before the modal run. The rules live in BaseDataRules, PartyFigures and
// BaseDataExcel; this class only moves texts between them and the controls.

#include "common/ResizableDlg.h"
#include "db/RecordsetReader.h"
#include "masterdata/BaseDataRules.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class CChoiceGridCtrl;
class CTreeCtrlEx;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidgetItem;
struct GRID_NOTIFY;

class CBasicDataDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 135 };
    enum : int {
        IDC_SAVE = 1, IDC_RETURN = 2, IDC_ADD = 3, IDC_DELETE = 4, IDC_QUERY = 5, IDC_DETAIL = 6, IDC_COMPUTE = 7,
        IDC_TREE = 1000, IDC_GRID = 1004, IDC_DATE_TO = 1006, IDC_EDIT_CATEGORIES = 1015, IDC_DATE_FROM = 1021,
        IDC_EXPORT = 1036, IDC_IMPORT = 1037, IDC_HIDE_ZERO = 1075, IDC_NEXT_MONTH = 1124, IDC_PREV_MONTH = 1125,
        IDC_PROGRESS = 1190,
    };

    explicit CBasicDataDlg(QWidget* parent = nullptr);
    ~CBasicDataDlg() override;

    // the table edited: "客户", "供应商", "员工", "工序" or "产品仓库分布"; also the caption
    QString m_strTable;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override;     // 存盘
    void OnCancel() override; // 返回: the column widths are kept

    void OnAdd();
    void OnDelete();
    void OnQuery();
    void OnHideZero();
    void OnPrevMonth();
    void OnNextMonth();
    void OnCompute();
    void OnViewDetail();
    void OnEditCategories();
    void OnExcelExport();
    void OnExcelImport();
    void OnTreeSelected(QTreeWidgetItem* item);
    void OnTreeExNotify(int code);
    void OnTreeAddItem();
    void OnTreeDeleteItem();
    void OnTreeRenameItem();
    void OnGridNotify(const GRID_NOTIFY& notify);

    // The grid's rows and columns as the rules see them (the grid's texts).
    CBaseDataSheet& Sheet();
    // Loads the rows of a query into the sheet and the grid.
    void OpenAndFill(const SqlText& query);
    void FillGrid();
    // A long list opens with its first rows and reads the rest beside the window; the
    // commands wait for it (FinishList), a new list drops it.
    static constexpr int kFirstRows = 100;
    static constexpr int kListSlice = 50000; // rows joining the grid in one step of the window
    static constexpr int kListPollMs = 10;   // how often the window looks whether the read has ended
    bool IsListPending() const
    {
        return m_listReader.IsStarted() || (m_listRows && m_listShown < m_listOrder.size());
    }
    void FinishList();
    QString GetItemPath(QTreeWidgetItem* item) const;
    void LoadTree(const QString& path);

    CChoiceGridCtrl* m_grid = nullptr;
    CTreeCtrlEx* m_tree = nullptr;
    QTreeWidgetItem* m_hRoot = nullptr;
    QTreeWidgetItem* m_hMenuItem = nullptr;
    QString m_strCategory;
    QString m_strOldCategory;
    bool m_bDragging = false;
    bool m_bRequery = false;
    std::array<bool, 8> m_bWarehouse{};
    SqlText m_sql; // the mode's base query
    QString m_strDateFrom, m_strDateTo;
    CBaseDataSheet m_sheet;

private:
    void BuildControls();
    void ReadEdits();
    void WriteEdits();
    void SheetFromGrid();
    void TextsToGrid(); // the sheet's texts into the existing grid rows
    // Writes the tree to its file; false (told) when it cannot be written.
    bool WriteTreeFile();
    void ShowError(const QString& text);
    bool ListStep(bool wait); // true while the rest of the list is being read
    void AbandonList();
    bool ShowListRows(bool all); // the next slice (or all) of the rows read into the grid
    // Reads the whole list of q beside the window, after the first rows the sheet holds;
    // only the records where some shown cell contains search (all for "") join them.
    void ReadListRest(const SqlText& q, const QString& search);
    // The grid rows that 存盘 stores while the list's records show as read: the rows typed
    // into or added, with what was read of them (gridRows: the grid row of each).
    CBaseDataSheet EditedRows(QVector<int>& gridRows) const;
    void RowsToGrid(const CBaseDataSheet& rows, const QVector<int>& gridRows);

    QLineEdit* m_pDateFrom = nullptr;
    QLineEdit* m_pDateTo = nullptr;
    QCheckBox* m_pHideZero = nullptr;
    QProgressBar* m_ctrlProgress = nullptr;
    QPushButton* m_pButton[8] = {};
    QPushButton* m_pEditCategories = nullptr;
    QPushButton* m_pExport = nullptr;
    QPushButton* m_pImport = nullptr;
    QPushButton* m_pPrev = nullptr;
    QPushButton* m_pNext = nullptr;
    bool m_bLoading = false;
    QString ShownText(int row, int col) const; // the grid's text of a row as filled
    void TakeListTexts(); // the whole list read beside into the sheet's texts

    QVector<QStringList> m_shown; // the rows the grid shows, as filled
    CRecordsetReader m_listReader;
    std::shared_ptr<QVector<int>> m_pendingOrder; // the whole list's order, made beside the window
    // the whole list once read beside, until a command takes its texts: the records, the
    // record of each grid row (-1: the first row as filled) and the field of each column
    std::unique_ptr<CRecordset> m_listRows;
    QVector<int> m_listOrder;
    QVector<int> m_listFields;
    int m_listShown = 0; // the rows of m_listOrder in the grid
    QTimer* m_listTimer = nullptr;
    bool m_keepListNumbers = false; // 查询: each row keeps its number in the whole table
};

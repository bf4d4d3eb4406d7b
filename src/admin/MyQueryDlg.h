#pragma once
// The free SQL query screen "我的查询": the result of one query in a grid, searched by words
// (模糊查询) or by two field conditions (精确查询), edited and saved, rows deleted, printed
// and exported. The rules (who may run what, the searches, saving by the key column) live
// in CFreeQuery; the screen holds the controls.
//
// Every query runs beside the window: its rows show as they are read (the grid reads the
// cells it shows from the result), a busy bar and "停止" show while it runs, and the
// window keeps painting. Tests wait for a run with WaitForQuery.
//
// The opener sets m_nMode before the modal run (1: the query of "我的查询.txt").

#include "admin/FreeQuery.h"
#include "common/ResizableDlg.h"

#include <QHash>
#include <QPair>

#include <functional>
#include <memory>
#include <vector>

class CChoiceGridCtrl;
class CGridRowsTaken;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class CMyQueryDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 155 };
    explicit CMyQueryDlg(QWidget* parent = nullptr);
    ~CMyQueryDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override; // 存盘: the screen stays open

    void OnFuzzySearch();
    void OnExactSearch();
    void OnDelete();
    void OnPrint();
    void OnExcel();
    void OnOpenQueryFile();
    void OnGridEnterCell(int row, int col);

    // Boxes to members and back.
    void UpdateData(bool save);

    // 1 when opened from the navigation (我的查询)
    int m_nMode = 0;
    QString m_strSearch, m_strField1, m_strField2, m_strValue1, m_strValue2, m_strLogic;
    // what became of the stored statement that wrote, shown with the result that replaces it
    QString m_strWriteNote;
    bool m_bColumnMatch = false;
    bool m_bAnyColumn = false;

    CChoiceGridCtrl* m_grid = nullptr;
    QPushButton* Button(int id) const;
    QComboBox* Combo(int id) const;
    QLineEdit* Edit(int id) const;
    const CFreeQuery* Query() const { return m_query.get(); }

    // Waits until the query running has ended and shows its rows (tests; the window itself
    // takes them from its timer).
    void WaitForQuery();
    bool IsQueryRunning() const;
    void OnStop();
    // The statement line above the grid, as shown.
    QString QueryText() const;

    // Tests answer the file dialogs through these (empty path = cancelled).
    static std::function<QString()> s_pfnChooseQueryFile;
    static std::function<QString()> s_pfnChooseExcelFile;

private:
    // The rows shown now, for a print or a workbook beside the window.
    std::shared_ptr<CGridRowsTaken> TakeShownRows() const;
    // Starts a query as the screen's query; its rows show as they come.
    void OpenQuery(const QString& sql);
    // The run started: the busy bar and 停止 show, 存盘 and 删除 wait for its end.
    void BeginRun();
    // The timer: the rows read meanwhile into the grid; at the run's end its message.
    void OnRunTimer();
    void RebuildColumns();
    void ShowResultRows();
    void UpdateButtons();
    // "查询语句：" and the statement, with a note after it (a run stopped)
    void ShowQueryText(const QString& sql, const QString& note = {});

    std::unique_ptr<CFreeQuery> m_query;
    QHash<QPair<int, int>, QString> m_edits; // (result row, field) → text edited since the fill
    QLabel* m_queryText = nullptr;
    QProgressBar* m_progress = nullptr;
    QTimer* m_runTimer = nullptr;
};

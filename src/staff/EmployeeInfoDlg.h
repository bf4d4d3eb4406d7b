#pragma once
// The employee statistics screen "员工信息": the employees of the operator's warehouses in
// the upper grid (the processes after 统计工序合格率), their work records of a date range in
// the lower grid; 存盘 of the upper grid, the purge of old work records, the wage and work
// lists printed, both grids exported to one workbook, and the two statistics. The opener
// sets m_strTable (the order lines the screen was opened for: 生产明细 for 统计, 配件明细
// for 配件统计) and runs it modally. The rules live in EmployeeStats and WorkRecordQuery;
// every write asks through this screen (CSaveQuestions).

#include "common/ChoiceGridCtrl.h"
#include "common/ResizableDlg.h"
#include "common/SaveBoxes.h"
#include "db/RecordsetReader.h"
#include "save/SaveOutcome.h"
#include "staff/EmployeeStats.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QCheckBox;
class QTimer;
class QComboBox;
class QLineEdit;
class QPushButton;

class CEmployeeInfoDlg : public CResizableDlg, public CBoxQuestions {
    Q_OBJECT
public:
    enum { IDD = 150 };
    explicit CEmployeeInfoDlg(QWidget* parent = nullptr);
    ~CEmployeeInfoDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override;     // 存盘
    void OnCancel() override; // stores the lower grid's widths, closes

    void OnDeleteOld();
    void OnEmployeeStatistics();
    void OnProcessStatistics();
    void OnPrintWages();
    void OnPrintWork();
    void OnExcel();
    void OnMainGridEnterCell(int row);
    void FillMainGrid();
    void FillWorkGrid();

    QPushButton* Button(int id) const;

    // The work records of a statistics' period are read beside the window and show when
    // read; FinishWork waits for them (tests).
    bool IsWorkPending() const { return m_workRead.IsStarted(); }
    void FinishWork();

    // 生产明细 (统计) or 配件明细 (配件统计)
    QString m_strTable;
    int m_nView = 0; // 0 employees, 1 processes
    QStringList m_warehouses;
    QString m_strDateFrom, m_strDateTo;
    bool m_bAcceptedOnly = false;
    QString m_strProcess;
    bool m_bFailedOnly = false;
    CChoiceGridCtrl m_gridMain;
    CChoiceGridCtrl m_gridWork;
    MonthTable::Table m_main;           // the upper grid's rows from the table
    QVector<QStringList> m_dayRows;     // the process view's day rows after them
    MonthTable::Table m_work;           // the lower grid's rows
    WorkRecordQuery::Query m_workQuery; // the query behind the lower grid

    // Tests set them: the workbook path (no file dialog, no opening afterwards).
    static QString (*s_pfnChooseExport)();

private:
    bool ReadControls(WorkRecordQuery::Range* range);
    // Shows t's rows (and extra) in grid; gives the reader of the rows the grid reads as its
    // row source (row, col), which nothing changes, or none when the grid holds their texts.
    std::function<QString(int, int)> ShowGrid(CChoiceGridCtrl& grid, const MonthTable::Table& t,
                                              const QVector<QStringList>& extra, const QList<int>& hidden);
    void LoadMain(const WorkRecordQuery::Query& q, const QString& table, const QString& extra = {});
    void LoadWork(const WorkRecordQuery::Query& q, bool beside = false);
    void TakeWork(bool wait);
    void DropWork();
    CRecordsetReader m_workRead;
    std::shared_ptr<MonthTable::Table> m_workReadRows;
    QTimer* m_workTimer = nullptr;
    std::function<QString(int, int)> m_mainSource, m_workSource; // the grids' row sources (ShowGrid)
    void ApplyWidthsFile();
    bool MayWrite();
    QLineEdit* m_pFrom = nullptr;
    QLineEdit* m_pTo = nullptr;
    QCheckBox* m_pAccepted = nullptr;
    QCheckBox* m_pFailed = nullptr;
    QComboBox* m_pProcess = nullptr;
};

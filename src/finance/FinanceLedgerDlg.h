#pragma once
// The cash book: the balances of the totals row (cash, the five bank accounts under their
// display names, claims, debts, net assets), the pie of debts, claims and funds, and one
// view of the finance journal with its sums 收, 支, 余额, 成本 and 利润: today's rows when it
// opens, a day, a month, the cash rows, a date range or the rows matched by words.
// The rules live in LedgerModel, LedgerQuery and LedgerViews; every write of the journal
// goes through the journal writer.

#include "common/ChoiceGridCtrl.h"
#include "common/ResizableDlg.h"
#include "finance/LedgerModel.h"
#include "finance/LedgerViews.h"
#include "finance/ManualCorrection.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

class CPieChartCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
struct CJournalBalances;
struct GRID_NOTIFY;

class CFinanceLedgerDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 146 };
    explicit CFinanceLedgerDlg(QWidget* parent = nullptr);
    ~CFinanceLedgerDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnCancel() override;

    // ---- commands (public for the tests) ----
    void OnQuery();
    void OnDelete();
    void OnSave();
    void OnPrintList();
    void OnPrintVoucher(); // 打印单: the voucher of the selected row
    void OnExcel();
    void OnGridFocusChange(int row, int col);
    void OnShowBillLines(int row); // the bill of the row's 收支名称
    void OnToday();
    void OnPrevDay();
    void OnNextDay();
    void OnThisMonth();
    void OnPrevMonth();
    void OnNextMonth();
    void OnSharedCost();
    void OnMonthReport();
    void OnYearReport();
    // An account box got the focus: -1 cash, 0..4 the bank accounts by display name.
    void OnFocusAccount(int index);

    // Replaces the view by the rows of a query and fills the grid; false after a message.
    // A 查询 still reading beside the window is given up.
    bool LoadJournal(const LedgerSql& query);
    // Refills the grid from the current view, and the balance boxes from the totals row as
    // stored (a balance typed but not corrected is not kept by a refresh).
    void FillGrid();
    void LoadBalances();
    // 查询 reads its rows beside the window (the grid keeps the rows shown until they are
    // there, 删除 and 保存 wait); true while it reads. FinishQuery waits for them and shows
    // them at once.
    bool IsQuerying() const;
    // The grid shows the rows of the query before the one being read (打印表 and EXCEL say so).
    bool ShowsEarlierQuery() const;
    void FinishQuery();
    void UpdateData(bool save);
    QPushButton* Button(int id) const;

    // ---- members ----
    int m_nEntryMode = 0;
    CPieChartCtrl* m_wndPieChart = nullptr;
    QString m_strRangeStart, m_strRangeEnd;
    QDateTime m_timeView;
    int m_nViewMonth = 0, m_nViewYear = 0;
    CChoiceGridCtrl m_wndGrid;
    CLedgerView m_view;
    int m_nRows = 1;
    int m_nFields = 0;
    QVector<int> m_nColWidth;
    QWidget* m_pParentWnd = nullptr;
    QString m_strToday;
    double m_dBorrowIn = 0, m_dBorrowOut = 0;
    double m_dCash = 0, m_dDemand = 0, m_dFixed = 0, m_dCard = 0, m_dBank1 = 0, m_dBank2 = 0;
    double m_dClaims = 0, m_dDebts = 0, m_dNetAssets = 0;
    QString m_strQuery;
    double m_dIncome = 0, m_dExpense = 0, m_dBalance = 0, m_dCost = 0, m_dProfit = 0;
    QString m_strDateFrom, m_strDateTo;
    bool m_bDateRange = false;

    // The workbook's path; tests set it (no file dialog, no opening afterwards).
    static QString (*s_pfnChooseFile)();
    // Runs the nested screens (bill lines, the one-table editor); tests answer them.
    static std::function<int(QDialog& dlg)> s_pfnRunModal;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnOK() override;      // 增加收支
    void OnTransfer();         // 存取款/转帐
    void OnManualCorrection(); // 手动修改
    void OnEditBanks();        // 修改银行
    // The boxes, the label of the net assets and the pie after a posting or a correction.
    void ShowPosted(const CJournalBalances& b);
    // The balances into their members, the net label, the pie and the texts the boxes show.
    void ShowBalances(const CLedgerBalances& b);
    // The view of a 查询 read beside the window, shown (words: the filtered view's rules).
    void ShowQueried();
    // Gives up a 查询 still reading; 保存 as it was before it.
    void StopQuery();
    // Starts reading the view of query beside the window (filtered by terms when given);
    // false when the database cannot be read beside. 删除 comes back after the read when
    // keepDelete and it was on.
    bool ReadBeside(const LedgerSql& query, const std::optional<LedgerQuery::Terms>& terms, bool keepDelete);
    void BuildControls();
    void SetUpColumns();
    void ShowPie();
    // the period's cost share and profit from the view's sums, shown in the boxes
    bool PeriodFigures(const LedgerPeriod& period, LedgerViews::Figures& figures);
    void ShowDay(const LedgerPeriod& period, bool clearLater);
    void ShowMonth(const LedgerPeriod& period, bool thisMonth);
    void OpenEditor(const QString& table);
    int RunNested(QDialog& dlg);
    QLineEdit* Edit(int id) const;
    QString BankName(int i) const;

    CLedgerViewReader m_reader;
    QTimer* m_readTimer = nullptr;
    bool m_bQueryWords = false;     // the 查询 being read filters by words
    bool m_bSaveBeforeQuery = true; // 保存 before the 查询 being read
    bool m_bDeleteBeforeQuery = false; // 删除 comes back after the read (the refresh after 保存)
    bool m_bEarlierQuery = false;      // the 查询 being read is a new one: the grid shows the earlier
    CBalanceTexts m_shownBalances;  // the texts the balance boxes showed from the totals row
    bool m_bRefused = false;
    int m_colName = -1;
    QLabel* m_pNetLabel = nullptr;
    QLabel* m_pBankLabel[5] = {};
    QLineEdit* m_pQuery = nullptr;
    QCheckBox* m_pDateRange = nullptr;
};

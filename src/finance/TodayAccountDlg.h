#pragma once
// Today's accounts "今日收支": the purchase lines and the sales lines of one day in two grids
// and, below them, the chart of the year's receipts and payments with the shown day's cash
// figures, the year's totals, the profit rate and the balance. 前一天 and 后一天 step the
// day; the year figures are read once when the screen opens, beside the window. It writes nothing: the sales
// grid takes typing, which is not saved. The rules live in TodayAccounts.h.

#include "common/ResizableDlg.h"
#include "db/RecordsetReader.h"
#include "finance/TodayAccounts.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <memory>

class CChoiceGridCtrl;
class CRecordset;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

class CTodayAccountDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 140 };
    explicit CTodayAccountDlg(QWidget* parent = nullptr);
    ~CTodayAccountDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    // 前一天
    void OnOK() override;
    // 后一天
    void OnNextDay();
    // Shows the lines of a day, its text in box 1101 and its marker in the chart.
    void ShowDay(const QDateTime& day);

    // The year figures are read beside the window (the bills of every year): the chart
    // shows them once they are there.
    bool IsFiguresPending() const { return m_purchaseDays.IsStarted() || m_salesDays.IsStarted(); }
    void FinishFigures(); // waits for them

    void FillPurchaseGrid();
    void FillSalesGrid();
    QPushButton* Button(int id) const;
    QWidget* ChartFrame() const { return m_pChartFrame; }

    CChoiceGridCtrl* m_wndPurchaseGrid = nullptr; // 1001: the day's 进货明细 lines
    CChoiceGridCtrl* m_wndSalesGrid = nullptr;    // 1002: the day's 销货明细 lines
    int m_nPurchaseRows = 0, m_nPurchaseFields = 0;
    int m_nSalesRows = 0, m_nSalesFields = 0;
    TodayAccounts::CYearFigures m_figures;
    QDateTime m_tDay;  // the shown day
    QString m_strDay;  // box 1101: the shown day as "yyyy-MM-dd"

private:
    // Sets up a grid's columns for the fields of its line table.
    void SetUpGrid(CChoiceGridCtrl& grid, const QString& table, bool editable, int* fields);
    void FillGrid(CChoiceGridCtrl& grid, const QString& table, int* rows);
    void ReadFigures(CDbConnection& conn);
    void TakeFigures(bool wait);

    CRecordsetReader m_purchaseDays, m_salesDays;
    std::shared_ptr<QVector<TodayAccounts::DaySums>> m_purchaseSums, m_salesSums;
    QTimer* m_figuresTimer = nullptr;

    QWidget* m_pChartFrame = nullptr;
    QLineEdit* m_pDayBox = nullptr;
};

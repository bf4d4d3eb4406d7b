#pragma once
// 订单查询/生成采购单: the production orders of the operator's warehouses with a status
// filter and the lines of the chosen order; 计算采购单 turns the lines shown into a purchase
// list by exploding each product's bill of materials against the stock on hand, 删除
// removes a purchase line, 打印 prints "采购产品清单" and 保存采购明细 stores the list as one
// purchase order. The rules live in PurchasePlanGen.h.

#include "common/ResizableDlg.h"
#include "db/DbTypes.h"
#include "purchasing/PurchasePlanGen.h"

#include <QStringList>
#include <QVector>

class CChoiceGridCtrl;
class CDbConnection;
class CGridCtrl;
class CRecordset;
class QPushButton;
class QRadioButton;

class CPurchasePlanGenDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 162 };
    enum {
        IDC_ORDERS = 1001, IDC_LINES = 1002, IDC_PLAN = 1003, IDC_STATUS_FIRST = 1077, IDC_COMPUTE = 1145,
        IDC_SAVE_PLAN = 1146, IDC_DELETE = 1013, IDC_PRINT = 1018
    };
    explicit CPurchasePlanGenDlg(QWidget* parent = nullptr);
    ~CPurchasePlanGenDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override; // the hidden 保存: nothing to do

    void OnOrderGridEnterCell(int row);
    void OnStatusRadio(int status);
    void OnComputePlan();
    void OnSavePlan();
    void OnDeleteLine();
    void OnPrint();

    int m_nStatus = -1;
    PlanQuery m_orderQuery; // the order query without ordering clause
    int m_nPlanRows = 1;
    QString m_strPlanCode;
    QString m_strOrderCode;

    CChoiceGridCtrl* m_wndOrders = nullptr;
    CChoiceGridCtrl* m_wndLines = nullptr;
    CChoiceGridCtrl* m_wndPlan = nullptr;
    QRadioButton* m_wndStatus[7] = {};
    QPushButton* m_btnCompute = nullptr;
    QPushButton* m_btnSavePlan = nullptr;
    QPushButton* m_btnDelete = nullptr;
    bool m_bEndedEarly = false;

private:
    // A list as read: its fields, and per row the texts the grid shows (column 0 the row
    // number).
    struct PlanList {
        QVector<CDbField> fields;
        QVector<QStringList> rows;
    };
    // Runs the query (without reserved headers when skipReserved); touches no window, so it
    // may run beside it. Database errors reach the caller.
    static PlanList ReadList(CDbConnection& conn, const PlanQuery& q, bool skipReserved);
    // The list into the grid: columns from its fields, then its rows.
    void ShowList(CGridCtrl& grid, PlanList list);
    // Opens the query and fills the grid: columns from its fields, the rows (without
    // reserved headers when skipReserved). False after a database message.
    bool FillGrid(CGridCtrl& grid, const PlanQuery& q, bool skipReserved);
    void SetPlanWidths();
    void ShowPlanLines(const QVector<QStringList>& lines);
    QVector<QStringList> PlanLines() const;
    // The texts a grid shows (column 0 the row number), kept here and shown through the
    // grid's row source.
    QVector<QStringList>& RowsOf(const CGridCtrl& grid);
    void ShowRows(CGridCtrl& grid, const QVector<QStringList>& rows);
    // Cells 0 .. cols-1 of a row as the grid shows them.
    QStringList RowCells(const CGridCtrl& grid, int row, int cols) const;

    QVector<QStringList> m_orderRows, m_lineRows, m_planRows;
};

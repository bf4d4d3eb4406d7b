#pragma once
// The order query screen: the lines of purchases, outsourced purchases or sales with their
// 金额, 成本 and 毛利 below, the suppliers or customers above; keyword search and 精确查询,
// date range and month buttons, a party's lines of the period, saving edited cells,
// deleting a line, printing, Excel, settling credit lines (结帐) and computing the party
// balances (算应收款 / 算应付款). The opener sets the two members below before the modal
// run. The rules live in OrderQuery, OrderSettle and PartyBalances.

#include "common/ResizableDlg.h"
#include "settlement/OrderQuery.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class CChoiceGridCtrl;
class CGridCtrl;
class CRecordset;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class COrderQueryDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 138 };
    explicit COrderQueryDlg(QWidget* parent = nullptr);
    ~COrderQueryDlg() override;

    // "进货查询", "应付帐款", "外购查询", "销售查询" or "应收帐款"
    QString m_strMode;
    // the line table queried: "进货明细", "外购明细" or "销货明细"
    QString m_strLineTable;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override; // 结帐
    void OnCancel() override;

    // Commands (public for the tests).
    void OnQuery();
    void OnShowAll();
    void OnPrint();
    void OnDelete();
    void OnDateQuery();
    void OnPrevMonth();
    void OnNextMonth();
    void OnSave();
    void OnExcel();
    void OnCalcBalances();
    void OnLineFocusChanged(int row, int col);
    void OnLineEditEnded(int row, int col);
    void OnPartyFocusChanged(int row, int col);

    // Values of the controls.
    QString m_strFind, m_strAmount, m_strDateFrom, m_strDateTo, m_strCost, m_strProfit;
    bool m_bDateRange = false;
    bool m_bExact = false;

    std::array<bool, RIGHTS_WAREHOUSE_SLOTS> m_bWarehouse{};
    int m_nLineRows = 1, m_nLineFields = 0, m_nCurRow = 0;
    int m_nPartyRows = 1, m_nPartyFields = 0, m_nPartyRow = 0;
    CChoiceGridCtrl* m_gridLines = nullptr;
    CGridCtrl* m_gridParties = nullptr;
    QPushButton* Button(int id) const;
    void UpdateData(bool save);
    // The 序号 kept beside a lines-grid row (0 for none).
    qlonglong LineKey(int row) const;
    const OrderQuery::Layout& LineLayout() const { return m_lineLayout; }

    // Fills a lines grid (title row kept) from rs as the screen does: row numbers, heights and
    // colours, the texts read from rs on demand (the grid keeps rs while it shows the rows);
    // returns the totals, keys and colours of the rows.
    static OrderQuery::Fill FillGrid(CGridCtrl& grid, std::shared_ptr<CRecordset> rs,
                                     const OrderQuery::ModeInfo& info, const OrderQuery::Layout& layout,
                                     const OrderQuery::Keywords* words);

    // Tests choose the Excel file instead of the file dialog.
    static std::function<QString()> s_pfnChooseFile;

private:
    void BuildControls();
    void Show(int id, bool shown);
    void Enable(int id, bool enabled);
    // Runs a query and shows its lines (the keyword filter when words are given); false when
    // it did not run (the grid keeps its rows).
    bool RunLines(const SqlText& q, const OrderQuery::Keywords* words = nullptr);
    void ShowTotals(const OrderQuery::Fill& fill);
    void FillPartyGrid();
    QString CellOfField(int row, const QString& field) const;

    OrderQuery::ModeInfo m_info;
    std::optional<OrderQuery::Queries> m_queries;
    OrderQuery::Layout m_lineLayout, m_partyLayout;
    QVector<CDbField> m_lineColumns;
    OrderQuery::Fill m_fill;                  // keys and colours of the rows shown
    std::map<std::pair<int, int>, QString> m_editStart; // a cell's text when its edit began
    std::vector<qlonglong> m_partyKeys;
    std::set<std::pair<int, int>> m_edited;   // (row, column) edited since the fill
    SqlText m_lastQuery;
    std::optional<OrderQuery::Keywords> m_lastWords;
    bool m_bInitRan = false;
    bool m_bFilling = false;

    QLineEdit* m_pFind = nullptr;
    QLineEdit* m_pAmount = nullptr;
    QLineEdit* m_pCost = nullptr;
    QLineEdit* m_pProfit = nullptr;
    QLineEdit* m_pDateFrom = nullptr;
    QLineEdit* m_pDateTo = nullptr;
    QCheckBox* m_pDateRange = nullptr;
    QCheckBox* m_pExact = nullptr;
    QLabel* m_pCostLabel = nullptr;
    QLabel* m_pProfitLabel = nullptr;
};

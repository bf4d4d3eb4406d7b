#pragma once
// The order query screen: the lines of purchases, outsourced purchases or sales with their
// 金额, 成本 and 毛利 below, the suppliers or customers above; keyword search and 精确查询,
// date range and month buttons, a party's lines of the period, saving edited cells,
// deleting a line, printing, Excel, settling credit lines (结帐) and computing the party
// balances (算应收款 / 算应付款). The opener sets the two members below before the modal
// run. The rules live in OrderQuery, OrderSettle and PartyBalances.

#include "common/ResizableDlg.h"
#include "core/RowStream.h"
#include "db/RecordsetReader.h"
#include "settlement/OrderQuery.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class CChoiceGridCtrl;
class CGridCtrl;
class CGridRowsTaken;
class CKeyedPages;
class CRecordset;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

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
    int m_nLineRows = 1, m_nLineFields = 0;
    int m_nPartyRows = 1, m_nPartyFields = 0;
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
    // The grid work of a fill made already (FillLines or FilterLines over rs): the rows show
    // rs's records, their texts and colours read when the grid shows them.
    static void ShowFill(CGridCtrl& grid, std::shared_ptr<CRecordset> rs, const OrderQuery::Layout& layout,
                         const OrderQuery::Fill& fill);
    // The same for the rows of pages read by the fill's keys when shown, coloured by their
    // stored 结帐情况 (settleColours) or all as the keyword filter colours them.
    static void ShowFill(CGridCtrl& grid, std::shared_ptr<CKeyedPages> pages, const OrderQuery::Layout& layout,
                         const OrderQuery::Fill& fill, bool settleColours = true);

    // A query's lines come in two parts when there are more than a first screen of them: that
    // screen at once, then the whole list beside the window (where the database allows) and
    // shown in a step of the window's event loop. Beside the window only the fields of the
    // totals and colours are read, with the lines' keys; a line's texts are read, a page of
    // kPageRows lines at a time by their keys, when the grid shows it (a keyword filter reads
    // and searches every field there). The totals show once the whole list is there; 结帐 of
    // every line reads the whole list's rows at once; print and Excel read them in their job
    // beside the window, a page at a time on pages of their own.
    static constexpr int kFirstRows = 100;
    static constexpr int kPageRows = 300;
    static constexpr int kJobPageRows = 1000; // lines a print or an export reads together
    bool IsFillPending() const { return m_reader.IsStarted(); }
    // The whole list now (waiting for the read beside the window on this thread; false when
    // the read failed, its failure shown). The commands never wait so: see WholeListBeside.
    bool FinishFill();

    // Tests choose the Excel file instead of the file dialog.
    static std::function<QString()> s_pfnChooseFile;

private:
    void BuildControls();
    void Show(int id, bool shown);
    void Enable(int id, bool enabled);
    // Runs a query and shows its lines (the keyword filter when words are given); false when
    // it did not run. A query typed by the operator (typed) runs before the rows shown go,
    // so that the grid keeps them when it is refused.
    bool RunLines(const SqlText& q, const OrderQuery::Keywords* words = nullptr, bool typed = false);
    // Takes the whole list read beside the window when it is there (wait: waits for it); the
    // cells edited in the first screen keep their texts. False when the read failed (shown).
    bool TakeWholeList(bool wait);
    // For a command over every listed line: a list still read is waited for in a job beside
    // the window, then taken. False when 停止 was pressed or the read failed (shown).
    bool WholeListBeside(const QString& command);
    // The lines as print and Excel read them beside the window, taken now: the lines of a list
    // read by pages are read in the job, by their keys on pages of its own.
    std::shared_ptr<CGridRowsTaken> TakeLines();
    void ShowTotals(const OrderQuery::Fill& fill, bool complete = true);
    static void ShowTexts(CGridCtrl& grid, const std::shared_ptr<OrderQuery::LineTexts>& texts, int rows);
    void FillPartyGrid();
    QString CellOfField(int row, const QString& field) const;

    OrderQuery::ModeInfo m_info;
    std::optional<OrderQuery::Queries> m_queries;
    OrderQuery::Layout m_lineLayout, m_partyLayout;
    QVector<CDbField> m_lineColumns;
    OrderQuery::Fill m_fill;                  // keys and colours of the rows shown
    std::map<std::pair<int, int>, QString> m_editStart; // a cell's text when its edit began
    std::vector<qlonglong> m_partyKeys;
    // the parties as read: the grid makes their texts as it draws them (no cell written per
    // row), and a job reads them as they are
    std::shared_ptr<const CRecordset> m_partyRows;
    std::function<QString(int src, int col)> PartyReader() const;
    // The parties past the first screen, read beside the window and shown in its place.
    static constexpr int kFirstPartyRows = 200;
    CRecordsetReader m_partyRead;
    QTimer* m_partyTimer = nullptr;
    void ShowParties(std::shared_ptr<CRecordset> rs);
    void TakeParties();
    // The balances 算应收款/算应付款 showed, by party key (shown again over a list read later).
    QHash<qlonglong, QStringList> m_balances;
    QStringList m_balanceFields;
    void ShowBalances();
    std::set<std::pair<int, int>> m_edited;   // (row, column) edited since the fill
    SqlText m_lastQuery;
    std::optional<OrderQuery::Keywords> m_lastWords;
    bool m_bLastTyped = false; // m_lastQuery holds the operator's condition
    bool m_bFilling = false;
    CRowStreamReader m_reader;                            // the whole list, walked beside the window
    std::shared_ptr<OrderQuery::FillWalk> m_whole;       // its fill, made in the walking thread
    std::shared_ptr<CKeyedPages> m_pages;                 // the rows shown, read by their keys (or none)
    // Every row of a list read by pages, at once, while a command runs through them all.
    struct WholeRows {
        explicit WholeRows(COrderQueryDlg& dlg);
        ~WholeRows();
        COrderQueryDlg& dlg;
    };
    QTimer* m_fillTimer = nullptr;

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

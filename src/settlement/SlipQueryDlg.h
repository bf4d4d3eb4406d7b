#pragma once
// The bill query screen: the headers of one kind of bill above, the lines of the clicked
// bill (or of a query) below, with the filters (content, date range, open credit, party,
// month), the settlement commands 结帐, 结全部帐 and 结部分帐, the line commands 退货,
// 退部分货, 改单价 and 审核 (删除 and 保存 of purchase orders), the two prints and the
// workbook. The opener sets the three members below and runs it modally. The rules live in
// SlipQuery, Settlement, SlipReturn and SlipPrint.

#include "common/GridWorkbook.h"
#include "common/ResizableDlg.h"
#include "core/Rights.h"
#include "core/RowStream.h"
#include "settlement/SlipPrint.h"
#include "settlement/SlipQuery.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class CGridCtrl;
class CGridRowsTaken;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
struct GRID_NOTIFY;

class CSlipQueryDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 142 };
    explicit CSlipQueryDlg(QWidget* parent = nullptr);
    ~CSlipQueryDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override; // 内容查询

    // "销售单查询", "进货单查询", "外购单查询", "采购单查询" or "出入库单查询"
    QString m_strMode;
    // the header table of the bills listed
    QString m_strHeadTable;
    // "入库"/"出库" for stock bills, a party name, or empty
    QString m_strFilter;

    // The grid work of the two fills (row numbers, texts, line colours), shared with the
    // benchmark. The grid reads the fill's rows; the fill's recordset stays open meanwhile.
    static void ShowListRows(CGridCtrl& grid, const SlipQuery::ListFill& fill);
    static void ShowLineRows(CGridCtrl& grid, const SlipQuery::LineFill& fill, bool coloured);

    // Commands (public for the tests).
    void OnListSelChanged(int row, int col);
    void OnLinesSelChanged(int row, int col);
    void OnOnlyCredit();
    void OnDateQuery();
    void OnPartyQuery();
    void OnPrevMonth();
    void OnNextMonth();
    void OnBank();
    void OnSettle();
    void OnSettleAll();
    void OnSettlePart();
    void OnAddGoods();
    void OnAddAfterSales();
    void OnReturn();       // 退货 (采购单查询: 删除)
    void OnReturnPart();   // 退部分货 (采购单查询: 保存)
    void OnChangePrice();  // 改单价
    void OnAudit();        // 审核
    void OnPrintLines();   // 打印下表
    void OnPrintList();    // 打印上表
    void OnExportExcel();  // EXCEL导出
    void FillList();
    void FillLines();

    // A grid's rows come in two parts when there are more than a first screen of them: that
    // screen at once, then the whole list walked beside the window (where the database
    // allows; its rows are not held: the walk keeps the keys of the rows shown, with the
    // sums and colours) and shown in a step of the window's event loop, each row read by its
    // key (a page of rows together) when the grid shows it. The sums of a grid show once its
    // whole list is there.
    static constexpr int kFirstRows = 100;
    static constexpr int kPageRows = 300; // rows of a whole list read together by their keys when shown
    bool IsFillPending() const { return m_listReader.IsStarted() || m_linesReader.IsStarted(); }
    // Both whole lists now (waiting for the reads beside the window on this thread; false
    // when a read failed, its failure shown). The commands never wait so: see WholeListsBeside.
    bool FinishFill();

    // Values of the controls.
    bool m_bOnlyCredit = false;
    bool m_bDateRange = false;
    bool m_bBank = false;
    double m_dBalance = 0;
    double m_dSumAmount = 0;
    double m_dSumQty = 0;
    double m_dProfitSum = 0;
    QString m_strDateFrom, m_strDateTo, m_strCellText;

    // The bill and the line the grids show as chosen (the grids own them: a new fill chooses
    // none); 0 for none.
    int ChosenBill() const;
    int ChosenLine() const;
    CGridCtrl* m_gridList = nullptr;
    CGridCtrl* m_gridLines = nullptr;
    QPushButton* Button(int id) const;

    // The workbook's path; tests set it (no file dialog, no opening afterwards).
    static QString (*s_pfnChooseFile)();

private:
    void BuildControls();
    void UpdateData(bool save);
    bool ReadRange(SlipQuery::Range* range);
    void ShowList(SlipQuery::ListFill fill);
    void ShowLines(SlipQuery::LineFill fill, bool coloured);
    bool OpenList(const SqlText& q);
    bool OpenLines(const SqlText& q);
    // Reads a query into a grid (search: the rows whose texts hold it, 内容查询) in its two
    // parts; the sums (sumBits) show when the whole list is there.
    void ReadList(const SqlText& q, const QString& search);
    void ReadLines(const SqlText& q, const QString& search);
    // Takes a whole list read beside the window when it is there (wait: waits for it); false
    // when its read failed (the failure is shown, the first screen stays).
    bool TakeList(bool wait);
    bool TakeLines(bool wait);
    // For a command over every listed bill or line: the lists still read are waited for in a
    // job beside the window, then taken. False when 停止 was pressed or a read failed (shown).
    bool WholeListsBeside(const QString& command);
    void ListDone(SlipQuery::ListFill fill, bool searched);
    void LinesDone(SlipQuery::LineFill fill, bool searched);
    void ShowSums();
    void LinesHeader();
    QString CurrentCode() const;
    // The first listed bill becomes the chosen one, as the queries leave it.
    void ChooseFirstBill();
    void Show(int id, bool shown);
    void Enable(int id, bool enabled);

    SlipQuery::ModeInfo m_info;
    std::optional<SlipQuery::Queries> m_queries;
    SlipQuery::LineLayout m_lineLayout;
    SqlText m_qList, m_qLines; // the queries behind both grids, for the refills
    // The rows behind both grids: the recordsets stay open while their rows show.
    std::unique_ptr<CRecordset> m_listRs, m_linesRs;
    SlipQuery::ListFill m_list;
    SlipQuery::LineFill m_lines;
    int ListCount() const { return m_list.Count(); }
    int LineCount() const { return m_lines.Count(); }
    QStringList m_listFields;          // the header table's field names, index 0 "序号"
    // purchase orders: the cells edited since the fill (grid, row, column)
    std::vector<std::tuple<bool, int, int>> m_edited;
    void ReturnDone(bool refillLines);
    // The lines or the list grid as a workbook sheet: its rows taken now, their texts read in
    // the job (while it runs the window takes no list read meanwhile: see OnExportExcel).
    // The lines (lines) or the bills as shown, for a job beside the window.
    std::shared_ptr<CGridRowsTaken> TakenRows(bool lines) const;
    void PrintTaken(bool lines, const QString& text1, const QString& text2, const QString& text3);
    GridSheetRows SheetOf(bool lines, std::shared_ptr<CGridRowsTaken>* taken) const;
    static constexpr int kJobPageRows = 1000; // rows an export reads together by their keys
    bool m_bFilling = false;
    // the whole lists read beside the window, and their fills made in the reading threads
    CRowStreamReader m_listReader, m_linesReader;
    std::shared_ptr<SlipQuery::ListWalker> m_wholeList;
    std::shared_ptr<SlipQuery::LineWalker> m_wholeLines;
    bool m_bListSearched = false, m_bLinesSearched = false;
    enum : unsigned { kBalance = 1, kProfit = 2, kAmount = 4, kQty = 8 };
    unsigned m_pendingSums = 0; // the sum boxes whose lists are still being read
    QTimer* m_fillTimer = nullptr;

    QGroupBox* m_pListBox = nullptr;
    QCheckBox* m_pOnlyCredit = nullptr;
    QCheckBox* m_pDateRange = nullptr;
    QCheckBox* m_pBank = nullptr;
    QLineEdit* m_pBalance = nullptr;
    QLineEdit* m_pDateFrom = nullptr;
    QLineEdit* m_pDateTo = nullptr;
    QLineEdit* m_pCellText = nullptr;
    QLineEdit* m_pSumAmount = nullptr;
    QLineEdit* m_pSumQty = nullptr;
    QLineEdit* m_pProfit = nullptr;
};

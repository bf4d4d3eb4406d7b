#pragma once
// The stock bill screen without its window: the product grid and the line grid with their
// field layouts, the product queries (warehouse filter, category, search), the lines a
// product click, the line editor or a new product add, the header-field edits, 继续, the
// settings files and the printed bill. The screen (CStockInOutDlg) derives from it and
// adds the window; tests drive it with bare grids.
//
// Grids: row 0 holds the titles, column 0 the row numbers; display column c shows the
// field at position ColField[c] (positions count from 1 in the table's field order).

#include "core/Rights.h"
#include "db/RecordsetReader.h"
#include "stock/StockBill.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <memory>
#include <vector>

class CGridCtrl;
class CChoiceGridCtrl;
class CDbConnection;
class CRecordset;
class CProductDetailData;

constexpr int STOCK_GRID_FIELDS = 39; // positions 0..38

// A grid's field layout: names by position, display order and widths.
struct StockGridLayout {
    QStringList names;                      // names[pos - 1]
    std::array<int, STOCK_GRID_FIELDS> colField{}; // display column → field position
    std::array<int, STOCK_GRID_FIELDS> fieldCol{}; // field position → display column
    int FieldCount() const { return int(names.size()); }
    int Position(const QString& name) const { return int(names.indexOf(name)) + 1; } // 0 = none
};

// What the screen keeps of the product clicked last (for the line editor).
struct StockProductPick {
    int row = 0;
    QString code, category, name, spec, unit, unitMid, unitMax, alias, productNo, warehouseCode;
    double factor1 = 0, factor2 = 0;
    QString price; // stock-in: 最后进价; stock-out: 成本价
};

// What the line editor gives back.
struct StockLineResult {
    double qty = 1;
    double recovered = 0; // 回收数量
    QString productNo, unit, remark, reason, location, store, otherStore;
    bool transfer = false; // 调库 chosen
};

class CStockBillModel {
public:
    CStockBillModel();
    virtual ~CStockBillModel();

    // ---- State (the screen's members) ------------------------------------------------------
    int m_nMode = 0; // 1 stock-in, 2 stock-out
    int m_bStockChanges = 1;
    int m_bOrderNo = 0;
    int m_bLineDialog = 1;
    double m_dTotalQty = 0;
    QString m_strBillCode, m_strDocNo, m_strBillDate, m_strHandler, m_strApprover, m_strRemark;
    QString m_strFind, m_strBillWarehouseCode, m_strCategory;
    std::array<bool, RIGHTS_WAREHOUSE_SLOTS> m_bWarehouseRight{};
    SqlText m_productFilter; // the warehouse condition of every product query
    StockProductPick m_pick;
    QByteArray m_baPicture; // picture of the first product found by 查找

    CGridCtrl* m_pProductGrid = nullptr;
    CChoiceGridCtrl* m_pLineGrid = nullptr;
    // Order lines read into the bill (读订单) and, per line row (index row - 1), the one its
    // line came from (-1: none); the save writes them for the lines still on the bill.
    QVector<OrderLineChange> m_orderChanges;
    QVector<int> m_lineOrderChange;
    StockGridLayout m_productLayout, m_lineLayout;

    // ---- Opening --------------------------------------------------------------------------
    // The rights of the opening: 出入库 (0x10) or the administrator, and in the production
    // edition at least one warehouse; "无此操作权限!" once otherwise. Sets m_bWarehouseRight.
    bool CheckOpenRights();
    // The warehouse condition of the product queries (no warehouse right: no product).
    void BuildProductFilter();
    // Column layouts and title rows of both grids; the line grid's titles may come from
    // appDir + "出入库明细显示字段.txt".
    void SetUpProductGrid(CDbConnection& conn);
    void SetUpLineGrid(CDbConnection& conn, const QString& appDir);
    // The choice lists of the line grid (理由, 仓库名称, 对方仓库).
    void FillChoices();
    // Takes a header for the mode (日期 today, 经手人 the operator, 出入库, 仓库代号).
    void TakeHeader(CDbConnection& conn);
    // Settings: appDir + "入库配置.txt" / "出库配置.txt", "1"/"0" per line.
    QString SettingsPath(const QString& appDir) const;
    bool ReadSettings(const QString& appDir); // false when the file is missing
    bool WriteSettings(const QString& appDir) const;
    QString StockChangesCaption() const;

    // ---- Product list ---------------------------------------------------------------------
    // The select list of the product lists: every field but 图片 (read per product).
    QString ProductColumns() const;
    // Product query of the whole list or of a category (prefix, % and _ escaped).
    SqlText ProductQuery(const QString& category, bool ordered) const;
    // Cuts the product grid to its title row.
    void ClearProductGrid();
    // Appends a product row from the field texts by position (values[pos - 1]).
    void AppendProductRow(const QStringList& values);
    // Appends the rows of a part of the background fill (CProductFillWorker), handed to
    // conn: the grid reads their texts from them when it shows them.
    void AppendProductPart(std::shared_ptr<CRecordset> rows, CDbConnection& conn);
    // 查找: every product whose field texts (hidden ones included) contain m_strFind;
    // the first one's picture into m_baPicture. Returns the number found. With firstRows,
    // where the database allows: the matches among the first firstRows products at once,
    // every product read and searched beside the window (FindStep shows them when they are
    // there, wait: waits for them; true while they are not).
    int Find(CDbConnection& conn, int firstRows = 0);
    bool FindStep(CDbConnection& conn, bool wait);
    bool IsFindPending() const { return m_finder.IsStarted(); }
    void AbandonFind();
    QString ProductCell(int row, const QString& field) const;
    QString LineCell(int row, int pos) const;
    void SetLineCell(int row, int pos, const QString& text);
    int LineCount() const; // lines, without the title row

    // ---- Lines ------------------------------------------------------------------------------
    // Takes product row r into m_pick; false (message shown) when its code is empty.
    bool PickProduct(int row);
    // A line of 1 for the picked product.
    int AddDirectLine();
    // A line from the editor's result for the picked product (units converted to the base unit).
    int AddEditorLine(const StockLineResult& r);
    // A line for a product just created (code and the editor's texts).
    int AddNewProductLine(const QString& code, const CProductDetailData& d);
    // The 理由 of a line added by a click or a new product.
    QString DefaultReason() const;
    void DeleteLine(int row);
    double TotalQty() const;
    void OnStockChangesChanged();
    // Checks 单据编号 (6 with 订单号, else 10 bytes) and copies it into the lines; false
    // after the message.
    bool OnDocNoChanged();
    void OnDateChanged();
    void OnOrderNoTicked();
    // The bill as the save takes it.
    StockBillData BillData() const;
    // The save of the bill (StockBill::Save); the header's 仓库代号 kept when saved.
    CSaveOutcome SaveBill(CSaveQuestions& ask);
    // 继续: nothing without lines; else the save (its outcome into *outcome), and when it
    // saved, a new header, an empty line grid, 单据编号 emptied. False when nothing changed.
    bool Continue(CDbConnection& conn, CSaveQuestions& ask, CSaveOutcome* outcome = nullptr);

    // ---- New product --------------------------------------------------------------------------
    // Prefill of the product editor for 增加新名称.
    void PrefillNewProduct(CProductDetailData& d) const;
    // Writes the new product (numbers only when not empty, 序号 from the current product
    // row + 1) and appends it to the product grid. Returns its code, empty on failure.
    QString WriteNewProduct(CDbConnection& conn, const CProductDetailData& d);

    // ---- Printing -------------------------------------------------------------------------------
    QString PrintTitle(const QString& dataDir) const;
    QString PrintText1() const;
    QString PrintText2(const QString& dataDir) const;
    // Sets the printed columns and the remark; the grid's window text gets the title.
    void PreparePrint(const QString& dataDir);

    // The firm's telephone number printed on the stock-in form of the firms whose title
    // names "Ostrel": the first line of dataDir + "Ostrel电话.txt" (empty when missing).
    static QString FormPhone(const QString& dataDir);

private:
    QString ProductSourceText(int src, int col) const;
    // the parts of the background fill shown in the product grid, and the rows up to the
    // end of each
    std::vector<std::shared_ptr<CRecordset>> m_productParts;
    std::vector<int> m_productPartEnds;
    // a search: the rows of its one part it shows, in order (empty: every row)
    std::vector<int> m_foundRows;
    static std::vector<int> FindRows(const CRecordset& rs, const QString& text);
    int ShowFound(CDbConnection& conn, std::shared_ptr<CRecordset> rs, std::vector<int> rows);
    CRecordsetReader m_finder; // every product, read and searched beside the window
    std::shared_ptr<std::vector<int>> m_found;

    int AppendLine();
    void SetLineRowNumbers(int fromRow);
};

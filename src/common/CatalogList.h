#pragma once
// The product list without its window: the products of table 产品 in a grid, with the
// column layout and width files, the list queries (warehouse filter, category, search)
// and the filling of the grid (the first screen at once, the whole list read beside the
// window). The catalogue screens of several folders and the stock list derive from it
// and add their own columns, marks and commands; tests drive it with a bare grid. Every
// outside value in a query is a bound parameter.
//
// Rows and columns are those of the grid: row 0 titles, column 0 row numbers; display
// column j shows field position m_nColField[j] (field positions count from 1 in the
// table's order, 0 = the row-number column), and m_nFieldCol[k] is the column of field k.

#include "common/GridTypes.h"
#include "common/SearchTerms.h"
#include "core/TextFile.h"
#include "core/Rights.h"
#include "db/Recordset.h"
#include "db/RecordsetReader.h"

#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CGridCtrl;

constexpr int CATALOG_MAX_FIELDS = 39; // field positions 0..38

// The product fields the catalogue addresses by position.
enum ProductField : int {
    PF_CODE = 1,        // 产品编码
    PF_CATEGORY = 2,    // 产品类别
    PF_NAME = 3,        // 产品名称
    PF_ALIAS = 4,       // 产品代号
    PF_PINYIN = 5,      // 拼音码
    PF_MODEL = 6,       // 规格型号
    PF_UNIT = 7,        // 单位
    PF_LAST_COST = 12,  // 最后进价
    PF_RETAIL = 13,     // 零售价
    PF_STOCK = 15,      // 库存数
    PF_ORDER = 28,      // 序号
};

// A split search text: f alone, f AND g, or f OR g.
using CatalogSearchTerms = SearchTerms;

class CCatalogList {
public:
    // What sets one product list apart in the steps the lists share.
    struct Layout {
        const int* displayOrder; // display column -> field position, for the first columns
        int displayColumns;
        // the display order also past the table's last field, and the inverse map over
        // every column (else over the table's columns only)
        bool orderPastLastField;
        int dateSize;             // the size a date field counts as in its width
        bool checkRatio2;         // "请将系数2字段改成长整型！" for a small-integer 系数2
        bool codeNumberIsText;    // 产品编号 is left-aligned too
        bool blankBinaryFields;   // binary fields show no text (else the field 图片)
        LineEnd widthFileLineEnd; // the width file's line ends
    };

    // A search's rows and what the list adds up over them, found beside the window.
    struct Found {
        std::vector<int> rows;
        QString category;            // the first row's 产品类别
        std::array<double, 3> sums{}; // the stock list's quantity, cost and market value
    };
    // What a search keeps besides its rows; it runs beside the window and reads no member.
    using Tally = void (*)(const CRecordset& rs, Found& found);

    CCatalogList();
    virtual ~CCatalogList();

    // ---- Set-up ---------------------------------------------------------------------
    // The grid the list fills; while a fill runs, the grid says it is still filling (a print
    // of it then tells which rows it printed).
    void SetGrid(CGridCtrl* grid);
    CGridCtrl* Grid() const { return m_pGrid; }
    // m_bWarehouseAllowed from the rights word; false for an operator without any
    // warehouse (such an operator gets a base query that lists nothing).
    bool InitRights(int rights = g_nRights);
    // m_strBaseSql with its bound codes: the administrator's (or, without warehouses)
    // "SELECT * FROM 产品 Where 1=1 ", else the allowed warehouses' codes.
    void BuildBaseQuery(int rights = g_nRights);
    // Field names, kinds, sizes and computed widths of table 产品; the default display
    // order. Shows "请将系数2字段改成长整型！" for a small-integer 系数2 (the catalogue).
    void LoadFields();
    // Widths from the width file (true) or the fixed defaults (false when it is missing).
    bool ReadWidthFile(const QString& path);
    // Writes the shown width of every field 0..n, one line each.
    bool WriteWidthFile(const QString& path) const;
    // The grid's columns, titles and widths for the current layout, and no data row.
    virtual void SetUpGrid();

    // ---- Queries ----------------------------------------------------------------------
    // The list query of the opening load: the current warehouse's products (when a code is
    // given) or the base query, ordered by 序号.
    virtual SqlText OpeningQuery(const QString& currentWarehouseCode) const;
    // The base query narrowed to a category path (empty = the root): equal to it when
    // exact, else beginning with it; ordered by 序号 when ordered.
    SqlText CategoryQuery(const QString& path, bool exact, bool ordered) const;
    // The base query narrowed to the products where the search terms may occur (every
    // column tested; the exact test on the shown texts follows in Search).
    SqlText SearchQuery(const CatalogSearchTerms& terms) const;
    static CatalogSearchTerms SplitQuery(const QString& query);
    // A LIKE pattern that matches the text literally, with the escape character '\'.
    static QString EscapeLike(const QString& text);

    // ---- The list ---------------------------------------------------------------------
    // Reopens the list recordset.
    void OpenList(const SqlText& query);
    // Shows the list recordset in the grid (all rows, a fill still running completed
    // first). The grid reads each text from the recordset when it shows it: a row is held
    // once, in the recordset.
    void FillGrid();
    // Shows every row of the list recordset in the grid and the first product's picture
    // through m_pfnShowPicture; a list with rows of its own to go through (the stock
    // list's marks and totals) goes through the first firstRows of them, and FillStep
    // through the next ones. False when the fill is complete.
    virtual bool BeginFill(int firstRows);
    // Starts a list: the first screen of rows from a query limited to them, at once. The
    // whole list is read by the next steps: FillStep starts reading it beside the window
    // (on a connection of its own, where the database allows) and returns at once; a later
    // FillStep shows it when it is there. FinishFill waits for it (or reads it here).
    // False when the first screen is the whole list.
    bool BeginListFill(const SqlText& query, int firstRows);
    bool FillStep(int rows);
    void FinishFill();
    bool IsFilling() const { return m_nFillNext >= 0; }
    // The whole list is being read beside the window (the screen polls less often).
    bool IsReadingList() const;
    // Category selection: the 50-byte check, the list (no row chosen). False when refused.
    bool SelectCategory(const QString& path);
    // 精确分类 toggled: re-lists the chosen category in table order.
    void ApplyExactFilter(bool exact);
    // 查询: lists the permitted products in which the text occurs. Returns the rows listed.
    // With firstRows, where the database allows: the matches among the catalogue's first
    // firstRows products at once, the whole search beside the window (FillStep shows it when
    // it is there, FinishFill waits for it; the rows listed are then those of the first screen).
    // An empty text lists every permitted product (with firstRows, as BeginListFill does).
    virtual int Search(const QString& query, int firstRows = 0);
    // The fill running is a search (a FillStep ends it).
    bool IsSearching() const { return bool(m_search); }
    // The row's product in the list recordset (trailing blanks of the code removed);
    // false when it is not there. The recordset is left on the product.
    virtual bool FindProduct(const QString& code, bool fromCurrent = false);
    // The grid text of a row in the column of a field position / field name.
    QString CellText(int row, int field) const;
    QString CellText(int row, const QString& fieldName) const;
    void SetCellText(int row, int field, const QString& text);
    int FieldPosition(const QString& name) const; // 0 when the table has no such field
    // The row the grid shows chosen (a data row of the list), 0 when none is: the row a
    // command on one product acts on. A refill chooses none.
    int ChosenRow() const;
    // Chooses the row as the program's own step (the product moved or added there), shown
    // highlighted; a row outside the list chooses none.
    void ChooseRow(int row);

    // ---- Hooks of the screen ----------------------------------------------------------
    std::function<void(int percent)> m_pfnProgress;           // list fill progress (0 = done)
    std::function<void(const QByteArray& bytes)> m_pfnShowPicture; // empty = none

    // ---- State -------------------------------------------------------------------------
    std::array<bool, RIGHTS_WAREHOUSE_SLOTS> m_bWarehouseAllowed{};
    QString m_strBaseSql;
    QVariantList m_baseParams;
    // the list recordset; shared with a job that reads the rows beside the window (TakeRowTexts)
    std::shared_ptr<CRecordset> m_pRecordset;
    int m_nRows = 1;
    int m_nFields = 0;
    QString m_strFieldName[CATALOG_MAX_FIELDS];
    int m_nFieldSize[CATALOG_MAX_FIELDS] = {};
    int m_nFieldType[CATALOG_MAX_FIELDS] = {};
    int m_nColWidth[CATALOG_MAX_FIELDS + 1] = {};
    int m_nColField[CATALOG_MAX_FIELDS] = {};
    int m_nFieldCol[CATALOG_MAX_FIELDS] = {};
    QString m_strCategory;
    QString m_strQuery;
    bool m_bExact = false;
    bool m_bFillingCategory = false;

protected:
    explicit CCatalogList(const Layout& layout);

    // The list was reopened: texts remembered for the previous list no longer apply.
    virtual void OnListOpened() {}
    // The grid was refilled from the list: edits made in the grid are gone.
    virtual void OnEditsDropped() {}
    // A fill shows the list's rows: the list's own sums start again.
    virtual void OnFillBegins() {}
    // The rows of a fill to go through after they are shown: at most rows of them, from
    // m_nFillNext on (wait: no limit of time); sets m_nFillNext to -1 and returns false
    // when the fill is complete. By default there is nothing to go through.
    virtual bool FillRows(int rows, bool wait);
    // The data cells' formats of the columns first..n: centred, the text columns left-aligned.
    void FormatColumns(int first);
    // The widths of the width file's lines; false when it cannot be read.
    bool ReadWidthLines(const QString& path);
    // The progress of a fill: to m_pfnProgress and the main window (0 = done).
    void ReportFill(int percent);

    virtual Tally SearchTally() const;
    // The query a search reads its rows from (the exact test follows on the shown texts).
    virtual SqlText SearchListQuery(const CatalogSearchTerms& terms) const { return SearchQuery(terms); }
    // A search's rows are shown (complete: every row of the list was searched).
    virtual void OnFound(const Found& found, bool complete);
    // Reads query beside the window (where the database allows, else at once) and shows the
    // rows find keeps as a search's rows: FillStep shows them when they are there, FinishFill
    // waits for them; the rows shown stay until then. find runs beside the window and only
    // reads the recordset it is given.
    void ShowFoundBeside(const SqlText& query, std::function<Found(const CRecordset&)> find);
    // Whether field k shows its text (pictures show none).
    bool FieldShowsText(int k) const { return k > 0 && k < CATALOG_MAX_FIELDS && !m_bNoText[k]; }

    // The list recordset's row a grid row shows (-1 when none).
    int SourceRow(int gridRow) const;
    // The text the grid shows in column col of source row src (a row of the list recordset,
    // or of the search's matches): the field's text; a list may show another in its place.
    virtual QString RowText(int src, int col) const;
    // The texts RowText gives, of the rows as they are now, for a job beside the window (a print
    // of the list): a reader, asked on the job's thread, of the list recordset shared with the
    // job (a list read anew meanwhile gets a recordset of its own) and of the rows a search
    // shows. Taking it costs the window's thread next to nothing however long the list. A list
    // whose RowText shows other texts in a column gives them too.
    virtual RowTextFn TakeRowTexts() const;

    // ---- The grid's rows and display columns, for the lists' commands ------------------
    QString GridText(int row, int col) const;
    void SetGridText(int row, int col, const QString& text);
    // Removes a data row (m_nRows follows).
    void RemoveGridRow(int row);
    // Removes data rows [row, row + count) at once (m_nRows follows).
    void RemoveGridRows(int row, int count);
    // Opens an empty row at row: the rows from there on move down one with their texts and
    // formats and are numbered again (m_nRows follows).
    void InsertGridRow(int row);
    int GridColumnPixels(int col) const;
    void RedrawGrid();

    CGridCtrl* m_pGrid = nullptr;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // the grid's probe asks it while it lives
    int m_nNameField = 0, m_nPictureField = 0;
    int m_nFillNext = -1; // next row of the fill to go through, -1 when no fill is running
    int m_nFillTotal = 0;
    // the recordset rows a search shows, in order; empty: every row
    std::vector<int> m_shownRows;
    bool m_bCellsWritten = false; // a cell written since the rows were shown
    bool m_bLeftAligned[CATALOG_MAX_FIELDS] = {};

private:
    static constexpr int kRowPixels = 18;
    // The text of grid column col for source row src (a row of the list recordset, or of
    // the search's matches).
    QString SourceText(int src, int col) const;
    // The grid shows count source rows from row 1 on.
    void ShowRows(int count);
    bool Step(int rows, bool wait);
    static Found FindRows(const CRecordset& rs, const std::vector<int>& fields, const CatalogSearchTerms& terms,
                          Tally tally);
    void ShowFound(Found found, bool complete);
    Layout m_layout;
    bool m_bNoText[CATALOG_MAX_FIELDS] = {}; // fields that show no text (pictures)
    bool m_bListPending = false; // the recordset holds the first screen only
    // the previous list while the first screen of a new one is shown: released by the next
    // step, so that freeing a long list does not delay the first rows
    std::shared_ptr<CRecordset> m_pRetiredList;
    CRecordsetReader m_reader; // the whole list read beside the window
    std::shared_ptr<Found> m_search;
    SqlText m_listQuery;
};

// A count as the grid shows it: "%.2f" without trailing zeros and point (12.5, 3).
QString CatalogCountText(double value);

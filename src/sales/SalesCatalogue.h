#pragma once
// The product catalogue pane of the sales and order entry: the shared catalogue list
// (CCatalogList: recordset, fields, one query per fill, search) with the pane's own
// columns and widths, its query per edition, rights and current warehouse, the middle-unit
// notes written back into 产品, and the narrowing of the rows while the find text grows.
//
// m_strBaseSql / m_baseParams of the base hold the pane's catalogue query without
// category filter, kind filter and ordering (the screen's m_strCatalogueSql).

#include "common/CatalogList.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CDbConnection;

class CSalesCatalogue : public CCatalogList {
public:
    // The catalogue query without category, kind filter and ordering: the allowed loaded
    // warehouses' codes (bound), or "WHERE 1=1" when no warehouse is loaded, in the
    // trading edition and for the administrator.
    void BuildCatalogueSql(int rights, const std::array<bool, 8>& allowed, bool tradingEdition);
    // The opening query: the kind filter of the production edition's orders, the ordering,
    // or the current warehouse's products when one is current.
    SqlText OpeningQuery(bool productionOrderKind, const QString& currentWarehouseCode) const;
    // Fields, display order, widths, and the grid (not editable, six fixed columns).
    void SetUpColumns(bool tradingEdition);
    // Opens the query, fills the grid and writes the middle-unit notes.
    void Fill(const SqlText& query);
    // The same in steps: the first rows at once, FillMore the rest (the notes of the rows
    // are gone through a slice a step, after the whole list is shown); the notes of the whole
    // fill are written (in one transaction) when the last step is done. False: complete.
    bool StartFill(const SqlText& query, int firstRows);
    bool FillMore(int rows);
    // A fill given up before its end (a find, a new product): the notes of the rows shown
    // are written, as a fill of those rows writes them.
    void EndFill();
    // The query of the last fill started (the list a new product is shown in again).
    const SqlText& LastFillQuery() const { return m_lastFill; }
    // Narrowing while the list is still read: the rows shown are narrowed now and the whole
    // list when its last step is done, by each text in turn.
    void NarrowWhenFilled(const QString& text) { m_pendingNarrow << text; }
    // The notes of the rows shown (备注 cells), written into 产品 where they changed (a few
    // statements, each setting the notes of many products). Returns the number of products
    // to write. With m_pfnWriteNotesLater the cells show the notes at once and the writes are
    // handed to it (the screen writes them beside the window).
    int ApplyMiddleUnitNotes();
    // A note to write: the product, its new note, and the 备注 it was made from (null: none).
    struct NoteWrite {
        qlonglong code = 0;
        QString note;
        QVariant old;
    };
    using NoteWrites = std::vector<NoteWrite>;
    // Writes them on conn, many products a statement, each statement a short unit of work of
    // its own (a save meanwhile waits for one of them at most): a note goes only over the
    // 备注 it was made from, so that one saved elsewhere since stays. goOn, when given, is
    // asked before each unit after the first; false ends the writing there (the units written
    // stay whole). Throws CDbException.
    static void WriteMiddleUnitNotes(CDbConnection& conn, const NoteWrites& writes,
                                     const std::function<bool()>& goOn = {});
    // The operator's message of a notes write that failed: the notes, not a save of his.
    static QString NotesFailureText(const CDbException& e);
    std::function<void(NoteWrites writes)> m_pfnWriteNotesLater;
    // 查找 (a narrowing waiting for the list before is dropped).
    int Search(const QString& query, int firstRows = 0) override;
    // Removes the rows in none of whose fields 1 .. fields-1 the text occurs (at most the
    // first maxRows rows are looked at, those after them are dropped; 0: every row).
    void Narrow(const QString& text, int maxRows = 0);
    // The narrowing as the operator types, for a long list: the rows among the first firstRows
    // shown are narrowed now (a list still being read is given up), and the list is read again
    // beside the window narrowed by every text typed since it was listed (FillStep shows it
    // when it is there, FinishFill waits for it): the rows a narrowing of the whole list by
    // each text in turn keeps. A short list complete is narrowed at once. True when the
    // narrowing goes on beside the window.
    bool NarrowBeside(const QString& text, int firstRows);
    int m_nNarrowAtOnceRows = 2000; // a complete list this short is narrowed at once
    // The duplicate message for a new product's name and model, or "" when none exists.
    QString DuplicateMessage(const QString& name, const QString& model) const;
    // After a save: the count cells (库存数, 门店数, 仓库数, 入库数, 出库数) of the rows listed
    // for these products, as the database holds them now. Throws CDbException.
    void ShowStoredCounts(CDbConnection& conn, const QSet<qlonglong>& codes);

    // The middle-unit note of one product: note r with its old count removed and, when
    // count / baseQty > 1, the new count in front ("12箱," + rest). skip (when given) is set
    // when nothing applies (no middle unit, or baseQty <= 0).
    static QString MiddleUnitNote(const QString& note, const QString& midUnit, double count, double baseQty,
                                  bool* skip = nullptr);

    bool m_bCatalogueReady = true;
    // Shows the database's message of a notes write that failed (the bill's outcome).
    std::function<void(const QString& message)> m_pfnShowFailure;

protected:
    // A row's new middle-unit note in place of its record's.
    QString RowText(int src, int col) const override;
    RowTextFn TakeRowTexts() const override;
    void OnListOpened() override { DropNotes(); }
    void OnFillBegins() override { DropNotes(); }
    // Goes through the notes of the next rows of a fill (all of them when waiting).
    bool FillRows(int rows, bool wait) override;

private:
    QHash<int, QString> m_notes; // the notes shown in place of the records', by source row
    // The notes of grid rows [firstRow, endRow) that changed: shown, and kept to be written.
    void GatherNotes(int firstRow, int endRow);
    // Writes the notes gathered since the fill began (see ApplyMiddleUnitNotes).
    int WriteGatheredNotes();
    void DropNotes()
    {
        m_notes.clear();
        m_noteWrites.clear();
    }
    NoteWrites m_noteWrites; // the notes gathered by the fill's steps, not written yet
    // The list a narrowing narrows: its query without its order, the order, and for a search
    // its terms; the texts narrowed by since it was listed.
    void ListedFrom(const SqlText& query, std::optional<SearchTerms> terms = std::nullopt);
    SqlText m_lastFill;
    QStringList m_pendingNarrow;
    SqlText m_listedWhere;
    QString m_listedOrder;
    std::optional<SearchTerms> m_listedTerms;
    QStringList m_narrowedBy;
};

/*
 * Loads one warehouse's stock rows into a grid, tracks which cells are edited and passes them to
 * WarehouseStockSave. Open must run first: it reads the field list that sizes the grid and names
 * the cells. After that every reload is OpenList followed by FillGrid. OpenList replaces the
 * recordset that Save later compares against, and FillGrid drops the edit marks. m_edited is keyed
 * by grid row, so whatever moves rows has to move its keys too, while m_storedTexts is keyed by
 * record and holds until the next OpenList.
 */
#include "stock/WarehouseStock.h"

#include "core/Utf8.h"
#include "db/ValueText.h"

#include "common/ListGrid.h"
#include "common/GridCtrl.h"
#include "common/PrintGlobals.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "save/StockModel.h"
#include "stock/WarehouseRows.h"
#include "stock/WarehouseStockSave.h"
#include "common/SaveBoxes.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr unsigned kCentred = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;

void ReportDbError(const CDbException& e)
{
    AfxMessageBox(StockListWrite::NotSavedText(e.Description()), MB_OK | MB_ICONWARNING);
}

} // namespace

CWarehouseStockList::CWarehouseStockList() = default;
CWarehouseStockList::~CWarehouseStockList() = default;

void CWarehouseStockList::Open()
{
    m_fields = theApp.m_pConnection->Columns(T("产品仓库分布"));
    m_nFieldCount = int(m_fields.size());
    OpenList(ListQuery());
    SetUpGrid();
    FillGrid();
}

SqlText CWarehouseStockList::ListQuery() const
{
    // The text ends in a blank because a filter is appended straight after it. A negative or NULL
    // quantity meets neither filter, so such a row is listed only with both flags off.
    SqlText q{T("SELECT * FROM 产品仓库分布 WHERE 仓库代号=? "), {m_strWarehouseCode}};
    if (m_bHideZero)
        q.sql += T("AND 产品数量>0");
    else if (m_bOnlyZero)
        q.sql += T("AND 产品数量=0");
    return q;
}

void CWarehouseStockList::OpenList(const SqlText& query)
{
    // These texts stand in for values the old recordset no longer matched; a fresh read already
    // holds them, and keeping them would make Save compare against outdated text.
    m_storedTexts.clear();
    if (!m_pRecordset)
        m_pRecordset = std::make_unique<CRecordset>();
    m_pRecordset->Open(*theApp.m_pConnection, query.sql, query.params);
}

void CWarehouseStockList::SetUpGrid()
{
    if (!m_pGrid)
        return;
    SetUpListGrid(
        *m_pGrid, m_nFieldCount + 1, [this](int c) { return c == 0 ? T("序号") : m_fields[c - 1].name; },
        [this](int c) {
            // Column 1 holds the record key and gets width 0: hidden, but still readable by Save.
            if (c <= 1)
                return c == 0 ? 40 : 0;
            const CDbField& f = m_fields[c - 1];
            const int size = f.type == adDate ? 8 : f.definedSize;
            // Ten pixels per byte, at least the caption's GBK length and at most 15 bytes. 产品数量
            // takes 8 bytes, so its column is 80 pixels or wider; a text field of size 50 stops at
            // 150.
            return 10 * std::min(15, std::max(size, Gbk::ByteLength(f.name)));
        });
}

void CWarehouseStockList::FillGrid()
{
    // Marks refer to the grid rows about to be replaced, so they go first.
    m_edited.clear();
    m_pGrid->ResizeRows(1);
    CRecordset& rs = *m_pRecordset;
    m_pGrid->ResizeRows(rs.GetRecordCount() + 1);
    int r = 0;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        ++r;
        m_pGrid->SetRowPixels(r, 18);
        m_pGrid->SetCellText(r, 0, QString::number(r));
        for (int c = 1; c <= m_nFieldCount; ++c)
            m_pGrid->SetCellText(r, c, theApp.GetFieldText(rs, c - 1));
    }
    // Counts the heading row too: data rows run from 1 to m_nRowCount - 1, and an empty list
    // leaves 1.
    m_nRowCount = r + 1;
    m_pGrid->ResizeRows(m_nRowCount);
    m_pGrid->Invalidate();
}

void CWarehouseStockList::SetHideZero(bool on)
{
    m_bHideZero = on;
    if (on)
        m_bOnlyZero = false;
    OpenList(ListQuery());
    FillGrid();
}

void CWarehouseStockList::SetOnlyZero(bool on)
{
    m_bOnlyZero = on;
    if (on)
        m_bHideZero = false;
    OpenList(ListQuery());
    FillGrid();
}

int CWarehouseStockList::FillMissing()
{
    int added = 0;
    try {
        added = WarehouseRows::AddMissing(*theApp.m_pConnection, m_strWarehouseCode, m_strWarehouseName);
    } catch (const CDbException& e) {
        ReportDbError(e);
        return -1;
    }
    // Queried without the filters, since the added rows have quantity 0 and 数量为0的不显示 would hide
    // them. The flags stay as they are and apply again at the next ListQuery.
    OpenList({T("SELECT * FROM 产品仓库分布 Where 仓库代号=?"), {m_strWarehouseCode}});
    FillGrid();
    return added;
}

bool CWarehouseStockList::DeleteRow(int row)
{
    if (row < 1 || row >= m_nRowCount) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // edits of the rows below move up with them
    QHash<int, QSet<int>> moved;
    // With edits in rows 3, 5 and 7, removing row 5 leaves marks on 3 and 6. The removed row's own
    // marks are dropped, so Save doesn't write it.
    for (auto it = m_edited.cbegin(); it != m_edited.cend(); ++it)
        if (it.key() != row)
            moved.insert(it.key() > row ? it.key() - 1 : it.key(), it.value());
    m_edited = moved;
    const bool editable = m_pGrid->GetCellsEditable();
    m_pGrid->SetCellsEditable(true);
    m_pGrid->RemoveRow(row);
    m_pGrid->SetCellsEditable(editable);
    --m_nRowCount;
    // Only the rows from the removed one down have a changed number.
    for (int r = row; r < m_nRowCount; ++r)
        m_pGrid->SetCellText(r, 0, QString::number(r));
    m_pGrid->Invalidate();
    return true;
}

void CWarehouseStockList::MarkEdited(int row, int col)
{
    // Columns 0 and 1 are never marked: the row number isn't a field, and the key must stay what
    // pairs the row with its record.
    if (row >= 1 && row < m_nRowCount && col >= 2 && col <= m_nFieldCount)
        m_edited[row].insert(col);
}

namespace {

// A refused row's message as the list has always shown it (no icon).
class CRefusalBoxes : public CBoxQuestions {
public:
    void Notify(const QString& notice) override { AfxMessageBox(notice); }
};

} // namespace

StockSaveResult CWarehouseStockList::Save()
{
    QList<int> rows = m_edited.keys();
    // Hash keys come in no fixed order; sorting makes the rows get checked, refused and written
    // from top to bottom.
    std::sort(rows.begin(), rows.end());
    QList<WarehouseStockSave::Row> edited;
    edited.reserve(rows.size());
    for (int row : rows) {
        WarehouseStockSave::Row r;
        r.row = row;
        r.keyText = m_pGrid->GetCellText(row, 1);
        // All cells go along, not just the edited ones, because a row whose record is gone is
        // added from them.
        for (int c = 2; c <= m_nFieldCount; ++c) {
            r.cells.append({m_fields[c - 1].name, m_pGrid->GetCellText(row, c)});
            if (m_edited[row].contains(c))
                r.edited.insert(m_fields[c - 1].name);
        }
        edited << r;
    }
    CRefusalBoxes ask;
    const WarehouseStockSave::Result saved =
        WarehouseStockSave::Save(theApp.SaveContext(), edited, *m_pRecordset, m_storedTexts, ask);
    // Done before the outcome is looked at, so the keys reach the grid after a failed save as
    // well.
    for (auto it = saved.addedKeys.cbegin(); it != saved.addedKeys.cend(); ++it)
        m_pGrid->SetCellText(it.key(), 1, QString::number(it.value()));
    StockSaveResult result;
    result.rowsRefused = saved.rowsRefused;
    if (!saved.outcome) {
        AfxMessageBox(saved.outcome.message, MB_OK | MB_ICONWARNING);
        result.ok = false;
        return result;
    }
    result.rowsWritten = saved.rowsWritten;
    // Merged field by field, so texts from earlier saves of the same record survive. If the list
    // read 3 and this save stored 5, the next save without a reload must expect 5.
    for (auto it = saved.storedTexts.cbegin(); it != saved.storedTexts.cend(); ++it)
        for (auto f = it->cbegin(); f != it->cend(); ++f)
            m_storedTexts[it.key()].insert(f.key(), f.value());
    // A reload would wipe every edit mark, so it happens only when no refused row still needs its
    // own.
    if (result.rowsRefused == 0) {
        OpenList(ListQuery());
        FillGrid();
    } else {
        // the refused rows keep their edits for a correction
        for (int row : saved.checkedRows)
            m_edited.remove(row);
    }
    return result;
}

void CWarehouseStockList::PreparePrint(const QString& widthFile)
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(widthFile, &ok);
    if (ok) {
        for (int c = 0; c <= m_nFieldCount && c < lines.size(); ++c) {
            QString line = lines[c];
            // Anything after a semicolon is ignored: "120;名称" gives 120 pixels.
            if (line.contains(QLatin1Char(';')))
                line = line.left(line.indexOf(QLatin1Char(';')));
            // Widths outside 0 to 10000 are pulled to the nearer end; 0 hides the column, which
            // also keeps it out of the print below.
            m_pGrid->SetColPixels(c, int(std::clamp<qlonglong>(ValueText::LeadingInteger(line), 0, 10000)));
        }
    } else {
        QStringList widths;
        for (int c = 0; c <= m_nFieldCount; ++c)
            widths << QString::number(m_pGrid->GetColPixels(c));
        TextFile::WriteLines(widthFile, widths, LineEnd::CrLf);
    }
    m_pGrid->SetWindowText(m_strWarehouseName + T("产品清单"));
    // The flags are global to all printing, so those of an earlier grid are cleared before this
    // one's are set.
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    for (int c = 0; c <= m_nFieldCount && c < PRINT_COLUMNS; ++c)
        g_nPrintColumn[c] = m_pGrid->GetColPixels(c) > 0 ? 1 : 0;
}

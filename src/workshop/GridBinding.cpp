// A workshop list bound to its recordset.
#include "workshop/GridBinding.h"

#include "common/DetailListRules.h"
#include "common/GridCtrl.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"

// Ties a recordset to a grid whose cells are read on demand through a function instead of being
// copied in. Open or Adopt takes the recordset and derives titles, widths and types; SetUpColumns
// puts them on the grid; Fill or FillRecords then attaches the rows. SetUpColumns cuts the grid
// back to its header, so filling comes after it. In all the column arrays index 0 is the row
// number and index c is field c - 1.
CGridBinding::CGridBinding() = default;
CGridBinding::~CGridBinding() = default;

void CGridBinding::Open(CDbConnection& conn, const SqlText& sql)
{
    auto rs = std::make_unique<CRecordset>();
    // Opened before Adopt changes anything, so an exception here leaves the old list in place.
    rs->Open(conn, sql.sql, sql.params);
    Adopt(std::move(rs), sql);
}

void CGridBinding::Adopt(std::unique_ptr<CRecordset> rs, const SqlText& sql)
{
    Clear(); // the rows shown read the old recordset
    m_pRecordset = std::move(rs);
    m_shown = sql;
    // With an unchanged field count the titles and widths are kept, including those set by
    // SetUpColumns. Only the count is compared, so queries sharing a binding and a count need the
    // same fields in the same order.
    if (m_pRecordset->GetFieldCount() != m_nCols || m_szTitle.isEmpty()) {
        m_nCols = m_pRecordset->GetFieldCount();
        m_szTitle = {QStringLiteral("序号")};
        m_nWidth = {40};
        m_nFieldType = {0};
        for (int i = 0; i < m_nCols; ++i) {
            const CDbField& f = m_pRecordset->GetField(i);
            m_szTitle << f.name;
            m_nWidth << CDetailListRules::FieldColumnWidth(f.definedSize, f.type, f.name);
            m_nFieldType << f.type;
        }
    }
}

void CGridBinding::SetUpColumns(const QHash<int, int>& fixedWidths, bool allOthersHidden)
{
    for (int c = 1; c <= m_nCols; ++c) {
        // Hiding comes first so that the fixed widths can bring single columns back. Column 0 is
        // outside the loop and keeps its width.
        if (allOthersHidden)
            m_nWidth[c] = 0;
        if (fixedWidths.contains(c))
            m_nWidth[c] = fixedWidths.value(c);
    }
    if (!m_pGrid)
        return;
    m_pGrid->ResizeRows(1);
    m_pGrid->ResizeCols(m_nCols + 1);
    m_pGrid->SetHeaderRows(1);
    m_pGrid->SetHeaderCols(1);
    for (int c = 0; c <= m_nCols; ++c) {
        m_pGrid->SetCellText(0, c, m_szTitle[c]);
        m_pGrid->SetColPixels(c, m_nWidth[c]);
    }
    if (m_colour.isValid())
        m_pGrid->SetBodyBkColor(m_colour);
    m_nRows = 1;
}

void CGridBinding::Clear()
{
    m_source = {};
    if (m_pGrid)
        m_pGrid->ResizeRows(1);
    m_nRows = 1;
}

void CGridBinding::Fill()
{
    const int records = m_pRecordset ? m_pRecordset->GetRecordCount() : 0;
    QVector<int> all(records);
    for (int i = 0; i < records; ++i)
        all[i] = i;
    FillRecords(all);
}

void CGridBinding::FillRecords(const QVector<int>& records)
{
    // Counts the header row and is set before the grid check, so it also holds without a grid.
    m_nRows = int(records.size()) + 1;
    m_source = {};
    if (!m_pGrid)
        return;
    m_pGrid->ResizeRows(1);
    if (records.isEmpty() || !m_pRecordset) {
        m_pGrid->Invalidate();
        return;
    }
    CRecordset* rs = m_pRecordset.get();
    const QVector<int> types = m_nFieldType;
    // The types and record numbers are copied, but the recordset is held as a bare pointer and
    // must outlive the function. With records {4, 7}, src 1 shows row number 2 and reads record 7.
    m_source = [rs, types, records, shown = m_shownText](int src, int col) -> QString {
        if (col == 0)
            return QString::number(src + 1);
        if (col >= types.size())
            return {};
        const QString text = theApp.FieldValueText(rs->GetValueAt(records[src], col - 1), types[col]);
        return shown ? shown(records[src], col, text) : text;
    };
    m_pGrid->SetRowSource(1, int(records.size()), m_source);
    m_pGrid->Invalidate();
}

std::function<QString(int src, int col)> CGridBinding::SourceText() const
{
    if (!m_source)
        return {};
    // the recordset works out on its first reads what later reads only look up (the rows
    // left after a delete, numbers given by the server): done here, on the window's thread,
    // a job's reads and the window's change nothing
    for (int c = 1; c <= m_nCols; ++c)
        m_source(0, c);
    // The copy still points at the bound recordset, so the binding must not be given another while
    // the copy is in use.
    return m_source;
}

QStringList CGridBinding::RowCells(int row) const
{
    QStringList cells;
    for (int c = 0; c <= m_nCols; ++c)
        cells << (m_pGrid ? m_pGrid->GetCellText(row, c) : QString());
    return cells;
}

// Reads the recordset directly, without the grid or the shown-text function. Row 2 is record 1
// whatever subset FillRecords shows, and the empty first cell keeps each index equal to the field
// position.
QStringList CGridBinding::RecordCells(int row) const
{
    if (!m_pRecordset || row < 1 || row > m_pRecordset->GetRecordCount())
        return {};
    QStringList cells{QString()};
    for (int c = 1; c <= m_nCols; ++c)
        cells << theApp.FieldValueText(m_pRecordset->GetValueAt(row - 1, c - 1), m_nFieldType[c]);
    return cells;
}

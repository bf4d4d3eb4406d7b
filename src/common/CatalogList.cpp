// The catalogue list: layout, width files, queries, filling and search.
#include "common/CatalogList.h"

#include "common/GridCtrl.h"
#include "common/LikePattern.h"
#include "common/ListGrid.h"
#include "common/ProductListScope.h"
#include "common/ShownTermsMatch.h"
#include "core/FieldSearch.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/DbValues.h"
#include "db/ValueText.h"

#include <QFile>

#include <algorithm>

namespace {

// Display column -> field position for the first 33 columns; later columns keep their own.
constexpr int kDisplayOrder[] = {0, 1, 2, 3, 6, 4, 7, 16, 17, 15, 12, 19, 26, 27, 20, 5, 8,
                                 9, 10, 11, 13, 14, 18, 22, 23, 24, 25, 28, 32, 29, 30, 31, 21};

constexpr unsigned kCentred = 0x811; // DT_CENTER | DT_WORDBREAK | DT_NOPREFIX
constexpr unsigned kLeft = 0x810;    // DT_WORDBREAK | DT_NOPREFIX

// The width a width file line gives: the whole number before ";" as atoi reads it.
int WidthOfLine(QString line)
{
    const int semi = line.indexOf(QLatin1Char(';'));
    if (semi >= 0)
        line = line.left(semi);
    // Clamped before the cast, so a huge number in the file cannot wrap into a negative width;
    // negative ones become 0.
    return int(std::clamp<qlonglong>(ValueText::LeadingInteger(line), 0, 10000));
}

// These columns are aligned left, the others centred. The product code joins them only when the
// layout asks for it.
bool IsTextColumnName(const QString& name, bool codeNumberIsText)
{
    return name == T("产品名称") || name == T("产品类别") || name == T("规格型号") || name == T("供应商")
           || name == T("备注") || (codeNumberIsText && name == T("产品编号"));
}

constexpr CCatalogList::Layout kCatalogueLayout()
{
    // The values are matched to the members of Layout by position, so a member added or moved
    // there must be followed here.
    return {kDisplayOrder, int(std::size(kDisplayOrder)), false, 255, true, false, false, LineEnd::CrCrLf};
}

// The catalogue's search keeps the category of the first row it finds.
void CategoryOfFirst(const CRecordset& rs, CCatalogList::Found& found)
{
    const int categoryIndex = rs.FieldIndex(T("产品类别"));
    // The test for an empty result must come first, as front() of an empty vector is undefined.
    if (!found.rows.empty() && categoryIndex >= 0) {
        const int at = found.rows.front();
        found.category = theApp.FieldValueText(rs.GetValueAt(at, categoryIndex), rs.GetField(categoryIndex).type);
    }
}

} // namespace

QString CatalogCountText(double value)
{
    // Relies on the decimal point being in the text: 12.50 gives 12.5, and 100.00 loses its zeros
    // only down to the point, then the point itself, leaving 100.
    QString s = DbValues::CentsText(value);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

CCatalogList::CCatalogList() : CCatalogList(kCatalogueLayout()) {}

CCatalogList::CCatalogList(const Layout& layout) : m_layout(layout)
{
    // Both maps start as the identity, so a lookup made before LoadFields still stays within the
    // arrays.
    for (int k = 0; k < CATALOG_MAX_FIELDS; ++k)
        m_nColField[k] = m_nFieldCol[k] = k;
}

CCatalogList::~CCatalogList() = default;

// ---- Set-up -------------------------------------------------------------------------------

bool CCatalogList::InitRights(int rights)
{
    return ProductListRights(rights, m_bWarehouseAllowed);
}

void CCatalogList::BuildBaseQuery(int rights)
{
    // Kept without an order clause, because CategoryQuery and SearchQuery append " AND ..." to
    // this text. Its parameters travel with it and come first in each query built on it.
    SqlText base = ProductListBaseQuery(rights, m_bWarehouseAllowed, T("Where"));
    m_strBaseSql = base.sql;
    m_baseParams = base.params;
}

void CCatalogList::LoadFields()
{
    // Field positions count from 1 in table order, with 0 for the running number, so position k is
    // recordset field k - 1. m_nColField leads from grid column to field position and m_nFieldCol
    // back. The widths set here are defaults, which a width file read afterwards replaces.
    CDbConnection& conn = *theApp.m_pConnection;
    const QVector<CDbField>& fields = conn.Columns(T("产品"));
    // One place fewer than the arrays hold, as position 0 is taken by the running number.
    m_nFields = std::min<int>(int(fields.size()), CATALOG_MAX_FIELDS - 1);
    m_strFieldName[0] = T("序号");
    m_nColWidth[0] = 40;
    m_nNameField = m_nPictureField = 0;
    for (int k = 1; k <= m_nFields; ++k) {
        const CDbField& f = fields[k - 1];
        m_strFieldName[k] = f.name;
        m_nFieldType[k] = f.type;
        m_nFieldSize[k] = f.type == adDate ? m_layout.dateSize : f.definedSize;
        if (m_layout.checkRatio2 && f.name == T("系数2") && f.type == adSmallInt)
            AfxMessageBox(T("请将系数2字段改成长整型！"));
        // Ten pixels a byte, wide enough for the heading and at most 150: a size of 50 gives 150,
        // while a size of 4 under the heading 产品编号 (8 bytes in GBK) gives 80.
        m_nColWidth[k] = 10 * std::min(15, std::max(m_nFieldSize[k], Gbk::ByteLength(f.name)));
        if (f.name == T("产品名称"))
            m_nNameField = k;
        if (f.name == T("图片"))
            m_nPictureField = k;
        m_bLeftAligned[k] = IsTextColumnName(f.name, m_layout.codeNumberIsText);
    }
    // Fields marked here show an empty cell and are left out of a search: all long binary ones or
    // the picture field alone, as the layout says.
    for (int k = 0; k < CATALOG_MAX_FIELDS; ++k)
        m_bNoText[k] = k > 0 && k <= m_nFields
                       && (m_layout.blankBinaryFields ? m_nFieldType[k] == adLongVarBinary : k == m_nPictureField);
    const bool past = m_layout.orderPastLastField;
    for (int j = 0; j < CATALOG_MAX_FIELDS; ++j)
        m_nColField[j] = j < m_layout.displayColumns && (past || j <= m_nFields) ? m_layout.displayOrder[j] : j;
    // a table with fewer fields than the display order names keeps the identity there
    for (int j = 0; j <= m_nFields; ++j)
        if (m_nColField[j] > m_nFields)
            m_nColField[j] = j;
    // The way back is made last, from the corrected order. In the catalogue column 4 shows field
    // 6, so m_nFieldCol[6] becomes 4.
    const int mapped = past ? CATALOG_MAX_FIELDS - 1 : m_nFields;
    for (int j = 0; j <= mapped; ++j)
        m_nFieldCol[m_nColField[j]] = j;
}

bool CCatalogList::ReadWidthFile(const QString& path)
{
    // Call it after LoadFields, which sets m_nFields and would overwrite the widths. When the file
    // cannot be read, the numbers below are field positions, not grid columns; 0 leaves a column
    // no room. The result tells whether the file was read.
    if (ReadWidthLines(path))
        return true;
    for (int k : {1, 5, 8, 9, 10, 11, 13, 14, 18, 21, 22, 23, 24, 25, 29, 30, 31, 32, 34})
        if (k <= m_nFields)
            m_nColWidth[k] = 0;
    for (int k : {12, 19, 27})
        if (k <= m_nFields)
            m_nColWidth[k] = 80;
    for (int k : {15, 16, 17})
        if (k <= m_nFields)
            m_nColWidth[k] = 50;
    return false;
}

bool CCatalogList::ReadWidthLines(const QString& path)
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(path, &ok);
    if (!ok)
        return false;
    // Line i holds the width of field position i. A file with fewer lines leaves the remaining
    // widths as they were, and surplus lines are ignored.
    for (int i = 0; i <= m_nFields && i < lines.size(); ++i)
        m_nColWidth[i] = WidthOfLine(lines[i]);
    return true;
}

bool CCatalogList::WriteWidthFile(const QString& path) const
{
    QStringList lines;
    for (int i = 0; i <= m_nFields; ++i) {
        // Written by field position, the order ReadWidthLines expects, whatever the display order:
        // in the catalogue the line for field 6 takes the width of column 4.
        const int col = m_nFieldCol[i];
        lines << QString::number(m_pGrid ? std::max(0, m_pGrid->GetColPixels(col)) : m_nColWidth[i]);
    }
    return TextFile::WriteLines(path, lines, m_layout.widthFileLineEnd);
}

void CCatalogList::SetUpGrid()
{
    if (!m_pGrid)
        return;
    m_nRows = 1;
    // One column more than there are fields, for the running number. Heading and width go through
    // the column map, so LoadFields and the width file must come first.
    SetUpListGrid(
        *m_pGrid, m_nFields + 1, [this](int j) { return m_strFieldName[m_nColField[j]]; },
        [this](int j) { return m_nColWidth[m_nColField[j]]; });
}

// ---- Queries ---------------------------------------------------------------------------------

SqlText CCatalogList::OpeningQuery(const QString& currentWarehouseCode) const
{
    if (!currentWarehouseCode.isEmpty())
        return {T("SELECT * FROM 产品 where 仓库代号=?  Order by 序号"), {currentWarehouseCode}};
    return {m_strBaseSql + T(" Order by 序号"), m_baseParams};
}

QString CCatalogList::EscapeLike(const QString& text)
{
    // The leading :: picks the free function; without it the member would call itself without end.
    return ::EscapeLike(text);
}

SqlText CCatalogList::CategoryQuery(const QString& path, bool exact, bool ordered) const
{
    SqlText q{m_strBaseSql, m_baseParams};
    if (!path.isEmpty()) {
        if (exact) {
            q.sql += T(" AND (产品类别=?)");
            q.params << path;
        } else {
            q.sql += T(" AND (产品类别 LIKE ? ESCAPE '\\')");
            // The path is escaped before the wildcard is added, so a % in a category name stands
            // for itself. The match is by prefix: a path of "A" also finds "A1" and whatever lies
            // deeper.
            q.params << EscapeLike(path) + QLatin1Char('%');
        }
    }
    if (ordered)
        q.sql += T(" Order by 序号");
    return q;
}

CatalogSearchTerms CCatalogList::SplitQuery(const QString& query)
{
    return SplitSearchTerms(query);
}

SqlText CCatalogList::SearchQuery(const CatalogSearchTerms& terms) const
{
    SqlText q{m_strBaseSql, m_baseParams};
    // the products where a term occurs in some column: a superset of the rows whose shown
    // texts hold it (LIKE may ignore case, and shown numbers are rounded)
    QVector<SearchColumn> columns;
    for (int k = 1; k <= m_nFields; ++k)
        columns.push_back({m_strFieldName[k], m_nFieldType[k]});
    auto anyColumn = [&](const QString& term) { return AnyColumnLike(columns, term, q.params); };
    if (terms.f.isEmpty() && terms.op == CatalogSearchTerms::None)
        return q;
    // anyColumn appends its values to q.params as it writes the condition, so f must be built
    // before g: the parameters have to follow the order of the question marks, those of the base
    // query first.
    const QString f = anyColumn(terms.f);
    switch (terms.op) {
    case CatalogSearchTerms::None:
        q.sql += T(" AND ") + f;
        break;
    case CatalogSearchTerms::And:
        q.sql += T(" AND ") + f + T(" AND ") + anyColumn(terms.g);
        break;
    case CatalogSearchTerms::Or:
        // The brackets keep both terms under the base condition. AND binds tighter than OR, so
        // without them a product matching only g would pass whatever the base query demands.
        q.sql += T(" AND (") + f + T(" OR ") + anyColumn(terms.g) + T(")");
        break;
    }
    return q;
}

// ---- The list ----------------------------------------------------------------------------------

void CCatalogList::OpenList(const SqlText& query)
{
    OnListOpened();
    // What is left of the earlier fill goes before the new query runs: -1 means no fill is
    // running, and a read or search still under way is given up, so a later Step cannot put its
    // rows in place of this list.
    m_nFillNext = -1;
    m_bListPending = false;
    m_reader.Abandon();
    m_search.reset();
    m_pRetiredList.reset();
    // a recordset a job still reads (a print of the list) is left to it: the list gets another
    if (!m_pRecordset || m_pRecordset.use_count() > 1)
        m_pRecordset = std::make_shared<CRecordset>();
    m_pRecordset->Open(*theApp.m_pConnection, query.sql, query.params);
    m_listQuery = query;
    // An empty map means that grid rows follow the recordset one to one.
    m_shownRows.clear();
}

bool CCatalogList::BeginListFill(const SqlText& query, int firstRows)
{
    // the first screen comes from a query of its own; the whole list is read by the
    // next steps (beside the window where the database allows), and replaces it
    const SqlText first{FirstRowsSql(query.sql, firstRows), query.params};
    // Taken out first, so that OpenList makes a new recordset instead of reopening this one. It is
    // stored as retired only after OpenList, which clears that member, and is freed by the next
    // Step.
    std::shared_ptr<CRecordset> previous = std::move(m_pRecordset);
    OpenList(first);
    m_pRetiredList = std::move(previous);
    // OpenList has just stored the short query here; Step needs the full one.
    m_listQuery = query;
    const int total = m_pRecordset->GetRecordCount();
    const bool more = BeginFill(firstRows);
    // With 50 rows asked for, 30 mean the list is complete. Exactly 50 may be all or only a part,
    // so the whole list is read then.
    if (total < firstRows)
        return more; // the first screen was the whole list
    m_bListPending = true;
    // Must follow BeginFill, whose FillRows sets it to -1; Step does nothing while it is negative.
    m_nFillNext = total;
    return true;
}

namespace {

// The text of grid column col of source row src, of the list rs whose rows a search shows
// (every row when shown is empty), column j showing field position colField[j].
QString ListText(const CRecordset* rs, const std::vector<int>& shown, const int* colField, const bool* noText,
                 int fields, int src, int col)
{
    if (col == 0)
        return QString::number(src + 1);
    if (!rs || !rs->IsOpen() || col > fields)
        return {};
    // With a search showing rows 4 and 9, src 1 gives 9 and src 2 gives -1, thus an empty text.
    // Without a search, src is the row itself.
    const int row = src < int(shown.size()) ? shown[size_t(src)] : (shown.empty() ? src : -1);
    const int k = colField[col];
    if (row < 0 || row >= rs->GetRecordCount() || k <= 0 || noText[k])
        return {};
    return theApp.FieldValueText(rs->GetValueAt(row, k - 1), rs->GetField(k - 1).type);
}

} // namespace

QString CCatalogList::SourceText(int src, int col) const
{
    return ListText(m_pRecordset.get(), m_shownRows, m_nColField, m_bNoText, m_nFields, src, col);
}

QString CCatalogList::RowText(int src, int col) const
{
    return SourceText(src, col);
}

RowTextFn CCatalogList::TakeRowTexts() const
{
    // The snapshot shares the recordset, which raises its use count and so makes OpenList leave it
    // alone and open another. The rest is copied, since later fills change these members.
    struct Taken {
        std::shared_ptr<const CRecordset> rs;
        std::vector<int> shown; // a search's rows: their keys in the list
        std::array<int, CATALOG_MAX_FIELDS> colField{};
        std::array<bool, CATALOG_MAX_FIELDS> noText{};
        int fields = 0;
    };
    auto taken = std::make_shared<Taken>();
    taken->rs = m_pRecordset;
    taken->shown = m_shownRows;
    std::copy(std::begin(m_nColField), std::end(m_nColField), taken->colField.begin());
    std::copy(std::begin(m_bNoText), std::end(m_bNoText), taken->noText.begin());
    taken->fields = m_nFields;
    // what the recordset makes at its first reading by position (its index of the rows, the
    // keys of rows added) is made here, on the window's thread, not in the job
    if (const CRecordset* rs = m_pRecordset.get(); rs && rs->IsOpen() && rs->GetRecordCount() > 0)
        for (int i = 0; i < rs->GetFieldCount(); ++i)
            if (i == 0 || rs->GetField(i).autoNumber)
                rs->GetValueAt(0, i);
    // Captures only the snapshot and not this object, so the function stays usable after the list
    // has moved on or is gone.
    return [taken](int src, int col) {
        return ListText(taken->rs.get(), taken->shown, taken->colField.data(), taken->noText.data(), taken->fields,
                        src, col);
    };
}

int CCatalogList::SourceRow(int gridRow) const
{
    // Grid row 0 is the heading, so grid row 1 is source row 0. The result is a recordset row, or
    // -1 for the heading and for rows past the end of a search.
    const int src = gridRow - 1;
    if (src < 0)
        return -1;
    return src < int(m_shownRows.size()) ? m_shownRows[size_t(src)] : (m_shownRows.empty() ? src : -1);
}

void CCatalogList::ShowRows(int count)
{
    // the grid reads the texts from the list recordset when it shows them: no copy per cell
    m_pGrid->ResizeRows(1);
    FormatColumns(1);
    m_pGrid->SetRowSource(1, count, [this](int src, int col) { return RowText(src, col); }, kRowPixels);
    m_pGrid->SetRowSourceTake([this] { return TakeRowTexts(); });
    // One more than the products, for the heading row; the code below therefore takes m_nRows - 1
    // as the number of products shown.
    m_nRows = count + 1;
    // The texts come from the recordset again, so nothing written by SetCellText is left.
    m_bCellsWritten = false;
}

void CCatalogList::FormatColumns(int first)
{
    for (int j = first; j <= m_nFields; ++j)
        m_pGrid->SetColumnFormat(j, m_bLeftAligned[m_nColField[j]] ? kLeft : kCentred);
}

void CCatalogList::ReportFill(int percent)
{
    if (m_pfnProgress)
        m_pfnProgress(percent);
    ReportProgress(percent);
}

bool CCatalogList::BeginFill(int firstRows)
{
    m_pGrid->ResizeRows(1);
    OnFillBegins();
    // Cleared before ShowRows, or the row map of an earlier search would be applied to the new
    // list.
    m_shownRows.clear();
    m_nFillTotal = m_pRecordset ? m_pRecordset->GetRecordCount() : 0;
    m_nRows = 1;
    m_nFillNext = 0;
    if (m_nFillTotal > 0) {
        CRecordset& rs = *m_pRecordset;
        rs.MoveFirst();
        if (m_pfnShowPicture && m_nPictureField > 0) {
            const QVariant v = rs.GetValue(m_nPictureField - 1);
            // A value that is no byte array is passed on as an empty one, so the first product's
            // missing picture replaces the one shown before.
            m_pfnShowPicture(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray());
        }
        ShowRows(m_nFillTotal);
    }
    return FillRows(firstRows, true);
}

bool CCatalogList::FillRows(int /*rows*/, bool /*wait*/)
{
    // ShowRows has already handed the grid a row source, so no rows remain to be written and the
    // fill ends at once.
    m_nFillNext = -1;
    ReportFill(0);
    return false;
}

bool CCatalogList::IsReadingList() const
{
    return m_bListPending && m_reader.IsStarted() && !m_reader.IsReady();
}

bool CCatalogList::FillStep(int rows)
{
    return Step(rows, false);
}

bool CCatalogList::Step(int rows, bool wait)
{
    // Moves a running fill on by one step and returns true while more steps are needed. A pending
    // list is first fetched through m_reader; once it has arrived, it replaces the first screen,
    // either whole or, after a search, as the rows found.
    if (m_nFillNext < 0)
        return false;
    // the previous list goes first, so that freeing it never delays the first rows
    m_pRetiredList.reset();
    if (m_bListPending) {
        CDbConnection& conn = *theApp.m_pConnection;
        std::unique_ptr<CRecordset> list;
        if (m_reader.Step(conn, m_listQuery.sql, m_listQuery.params, wait, list, [this] {
                m_nFillNext = -1;
                m_bListPending = false;
                m_search.reset();
            }))
            return true;
        // the whole list now; its rows replace the first screen
        if (list && m_search) {
            // a search: its rows, found beside the window
            const std::shared_ptr<Found> found = std::move(m_search);
            // m_search was moved out above, so the result is used once. The recordset is replaced
            // before ShowFound, because the row numbers found belong to the new list.
            OnListOpened();
            m_nFillNext = -1;
            m_bListPending = false;
            m_pRecordset = std::move(list);
            ShowFound(std::move(*found), true);
            ReportFill(0);
            return false;
        }
        if (list) {
            OnListOpened();
            m_bListPending = false;
            m_pRecordset = std::move(list);
        } else {
            // Copied, as OpenList takes its argument by reference and assigns m_listQuery itself.
            // This branch reads the list on the connection directly when the reader delivered
            // none.
            const SqlText query = m_listQuery;
            OpenList(query);
        }
        m_shownRows.clear();
        m_nFillTotal = m_pRecordset->GetRecordCount();
        m_nRows = 1;
        m_pGrid->ResizeRows(1);
        if (m_nFillTotal > 0) {
            m_pRecordset->MoveFirst();
            ShowRows(m_nFillTotal);
        }
        // Set after OpenList, which would put it back to -1; FillRows then ends the fill.
        m_nFillNext = 0;
        OnFillBegins();
    }
    return FillRows(rows, wait);
}

void CCatalogList::FinishFill()
{
    while (Step(4096, true)) {
    }
}

void CCatalogList::FillGrid()
{
    // Brings a fill still running to its end before the new one begins, so the two do not mix.
    FinishFill();
    if (BeginFill(4096))
        FinishFill();
    OnEditsDropped();
}

bool CCatalogList::SelectCategory(const QString& path)
{
    m_strCategory = path;
    // Counted in GBK bytes: 25 Chinese characters fit, 26 do not. The list shown stays as it is
    // when the path is refused.
    if (Gbk::ByteLength(path) > 50) {
        AfxMessageBox(T("类别“") + path + T("”的长度不能大于50,请重新编辑类别"));
        return false;
    }
    OpenList(CategoryQuery(path, m_bExact, true));
    // Set only while the grid is being filled for a category, so that code run during the fill can
    // tell.
    m_bFillingCategory = true;
    FillGrid();
    m_bFillingCategory = false;
    return true;
}

void CCatalogList::ApplyExactFilter(bool exact)
{
    m_bExact = exact;
    // Without a category only the setting is kept; the next SelectCategory uses it.
    if (m_strCategory.isEmpty())
        return;
    OpenList(CategoryQuery(m_strCategory, m_bExact, false));
    FillGrid();
}

CCatalogList::Tally CCatalogList::SearchTally() const
{
    return &CategoryOfFirst;
}

CCatalogList::Found CCatalogList::FindRows(const CRecordset& rs, const std::vector<int>& fields,
                                           const CatalogSearchTerms& terms, Tally tally)
{
    // the exact test on the texts the grid shows (case-sensitive, hidden columns count)
    Found found;
    const CShownTermsMatch match(terms);
    // Uses nothing but its arguments, so Search can hand it to the reader to run beside the
    // window. The rows collected are positions in rs and mean nothing in another recordset.
    const int count = rs.GetRecordCount();
    for (int at = 0; at < count; ++at)
        if (match.Holds(rs, at, fields))
            found.rows.push_back(at);
    if (tally)
        tally(rs, found);
    return found;
}

void CCatalogList::ShowFound(Found found, bool complete)
{
    // The count is taken before the rows are moved into m_shownRows. OnFound can still use the
    // category, but no longer the rows.
    const int row = int(found.rows.size());
    m_pGrid->ResizeRows(1);
    // a search that finds nothing shows no row (an empty map would show every row)
    if (row > 0) {
        m_shownRows = std::move(found.rows);
        ShowRows(row);
    }
    m_nRows = row + 1;
    OnFound(found, complete);
}

void CCatalogList::OnFound(const Found& found, bool /*complete*/)
{
    // The first hit's category becomes the current one, so ApplyExactFilter called after a search
    // lists that category.
    m_strCategory = found.category;
}

int CCatalogList::Search(const QString& query, int firstRows)
{
    m_strQuery = query;
    m_strCategory.clear();
    OnEditsDropped();
    if (query.isEmpty()) {
        // every permitted product: with firstRows, the first screen at once and the rest
        // read beside the window, as any list
        if (firstRows > 0) {
            BeginListFill({m_strBaseSql, m_baseParams}, firstRows);
            // The number of rows shown so far, which may be only the first screen; the later steps
            // bring the rest.
            return m_nRows - 1;
        }
        OpenList({m_strBaseSql, m_baseParams});
        FillGrid();
        return m_nRows - 1;
    }
    const CatalogSearchTerms terms = SplitQuery(query);
    const SqlText q = SearchListQuery(terms);
    std::vector<int> fields; // the fields the grid shows, pictures left out
    for (int j = 1; j <= m_nFields; ++j)
        if (!m_bNoText[m_nColField[j]])
            fields.push_back(m_nColField[j] - 1);
    const Tally tally = SearchTally();
    CDbConnection& conn = *theApp.m_pConnection;
    // Without a first screen wanted, or where the database cannot read beside the window, the
    // search runs to its end here and nothing stays pending.
    if (firstRows <= 0 || !CRecordsetReader::CanReadBeside(conn)) {
        OpenList(q);
        ShowFound(FindRows(*m_pRecordset, fields, terms, tally), true);
        return m_nRows - 1;
    }
    // the first screen of the list searched at once (not narrowed by the search's own
    // query: a rare text would make that read the whole list), the whole search beside
    // the window
    OpenList({FirstRowsSql(m_strBaseSql, firstRows), m_baseParams});
    const bool whole = m_pRecordset->GetRecordCount() < firstRows;
    ShowFound(FindRows(*m_pRecordset, fields, terms, tally), whole);
    const int shown = m_nRows - 1;
    if (whole)
        return shown; // the first screen was the whole list
    // Shared between m_search and the read: if another list is opened meanwhile, OpenList drops
    // m_search, while the read still has a valid place to write its result.
    auto found = std::make_shared<Found>();
    m_search = found;
    CReadBesideOptions read;
    read.then = [found, fields, terms, tally](CRecordset& rs) { *found = FindRows(rs, fields, terms, tally); };
    m_reader.Start(conn, q.sql, q.params, std::move(read));
    // Set after OpenList, which stored the first screen's query. Together with the two lines below
    // it makes Step wait for this read and then show what was found.
    m_listQuery = q;
    m_bListPending = true;
    m_nFillNext = 0;
    return shown;
}

void CCatalogList::ShowFoundBeside(const SqlText& q, std::function<Found(const CRecordset&)> find)
{
    CDbConnection& conn = *theApp.m_pConnection;
    if (!CRecordsetReader::CanReadBeside(conn)) {
        OpenList(q);
        ShowFound(find(*m_pRecordset), true);
        return;
    }
    // a read running is given up; the rows shown (and the list they come from) stay
    m_reader.Abandon();
    auto found = std::make_shared<Found>();
    m_search = found;
    CReadBesideOptions read;
    // find is moved into the read and runs after this call has returned, so it must own whatever
    // it uses and not refer to the caller's local variables.
    read.then = [found, find = std::move(find)](CRecordset& rs) { *found = find(rs); };
    m_reader.Start(conn, q.sql, q.params, std::move(read));
    m_listQuery = q;
    m_bListPending = true;
    m_nFillNext = 0;
}

bool CCatalogList::FindProduct(const QString& codeIn, bool fromCurrent)
{
    const QString code = codeIn;
    if (code.isEmpty() || !m_pRecordset || !m_pRecordset->IsOpen())
        return false;
    CRecordset& rs = *m_pRecordset;
    const int codeIndex = PF_CODE - 1;
    // Trailing blanks are cut from the stored code only, so the code asked for must come without
    // them. PF_CODE is a field position, hence the - 1 above.
    auto matches = [&] { return TextFile::TrimTrailingBlanks(theApp.GetFieldText(rs, codeIndex)) == code; };
    // The current record counts as well, and the search wraps round: with the code at records 3
    // and 8, starting at 5 finds 8 and starting at 9 finds 3. On success the recordset is left
    // standing on the record found.
    if (fromCurrent && !rs.IsEOF() && !rs.IsBOF()) {
        for (; !rs.IsEOF(); rs.MoveNext())
            if (matches())
                return true;
    }
    if (rs.IsEmpty())
        return false;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        if (matches())
            return true;
    return false;
}

QString CCatalogList::CellText(int row, int field) const
{
    if (!m_pGrid || field < 0 || field >= CATALOG_MAX_FIELDS)
        return {};
    return m_pGrid->GetCellText(row, m_nFieldCol[field]);
}

QString CCatalogList::CellText(int row, const QString& fieldName) const
{
    const int k = FieldPosition(fieldName);
    // Position 0 means an unknown name here; passed on, it would return the running number instead
    // of nothing.
    return k > 0 ? CellText(row, k) : QString();
}

void CCatalogList::SetCellText(int row, int field, const QString& text)
{
    if (m_pGrid && field > 0 && field < CATALOG_MAX_FIELDS) {
        m_pGrid->SetCellText(row, m_nFieldCol[field], text);
        // Marks the grid as holding texts the recordset does not have, until ShowRows sets the
        // rows up anew.
        m_bCellsWritten = true;
    }
}

QString CCatalogList::GridText(int row, int col) const
{
    return m_pGrid ? m_pGrid->GetCellText(row, col) : QString();
}

void CCatalogList::SetGridText(int row, int col, const QString& text)
{
    // Takes a grid column, where SetCellText takes a field position, and leaves m_bCellsWritten as
    // it is.
    if (m_pGrid)
        m_pGrid->SetCellText(row, col, text);
}

void CCatalogList::RemoveGridRow(int row)
{
    if (!m_pGrid)
        return;
    if (!m_pGrid->RemoveRow(row))
        return;
    // Only the grid loses the row; the recordset and m_shownRows keep theirs, so SourceRow does
    // not take the removal into account.
    m_nRows = m_pGrid->GetRows();
    // the grid's choice follows its product; gone with it, none is chosen (no command takes
    // the product that moved up into its place)
}

void CCatalogList::RemoveGridRows(int row, int count)
{
    if (!m_pGrid || !m_pGrid->RemoveRows(row, count))
        return;
    m_nRows = m_pGrid->GetRows();
}

void CCatalogList::InsertGridRow(int row)
{
    if (!m_pGrid)
        return;
    ++m_nRows;
    m_pGrid->ResizeRows(m_nRows);
    // Works from the bottom up, so that each row is copied before it is overwritten: with four
    // products and a new row 3, row 4 goes to 5 and 3 to 4, then 3 is emptied. The running numbers
    // are written afresh, not moved along.
    for (int r = m_nRows - 1; r > row; --r) {
        for (int j = 1; j <= m_nFields; ++j) {
            GRID_CELL cell;
            cell.nRow = r - 1;
            cell.nCol = j;
            cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
            m_pGrid->GetCell(&cell);
            cell.nRow = r;
            m_pGrid->SetCell(&cell);
        }
        m_pGrid->SetCellText(r, 0, QString::number(r));
    }
    m_pGrid->SetRowPixels(m_nRows - 1, kRowPixels);
    for (int j = 1; j <= m_nFields; ++j)
        m_pGrid->SetCellText(row, j, QString());
    m_pGrid->SetCellText(row, 0, QString::number(row));
}

int CCatalogList::GridColumnPixels(int col) const
{
    return m_pGrid ? m_pGrid->GetColPixels(col) : 0;
}

void CCatalogList::RedrawGrid()
{
    if (m_pGrid)
        m_pGrid->Invalidate();
}

int CCatalogList::ChosenRow() const
{
    const int row = m_pGrid ? m_pGrid->GetChosenRow() : -1;
    // 0, the heading row, stands for no choice, also when the grid's choice lies outside the rows
    // of this list.
    return row >= 1 && row < m_nRows ? row : 0;
}

void CCatalogList::ChooseRow(int row)
{
    // A row out of range clears the choice. The column is kept at 1 or more, so the focus does not
    // land on the running number.
    if (m_pGrid)
        m_pGrid->ChooseRow(row >= 1 && row < m_nRows ? row : -1, std::max(1, m_pGrid->GetFocusedCell().col));
}

int CCatalogList::FieldPosition(const QString& name) const
{
    // Starts at 1 because position 0 is the list's own running number, also named 序号; a table
    // field of that name is found at its real position.
    for (int k = 1; k <= m_nFields; ++k)
        if (m_strFieldName[k] == name)
            return k;
    return 0;
}

void CCatalogList::SetGrid(CGridCtrl* grid)
{
    m_pGrid = grid;
    // The grid may outlive this list. The weak pointer expires together with m_alive and is tested
    // first, so IsFilling is not called on a destroyed object.
    if (grid)
        grid->SetFillingProbe([this, alive = std::weak_ptr<int>(m_alive)] { return !alive.expired() && IsFilling(); });
}

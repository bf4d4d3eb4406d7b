#include "sales/SalesCatalogue.h"

#include "core/Utf8.h"
#include "save/Values.h"

#include "common/LikePattern.h"
#include "common/ShownTermsMatch.h"

#include "common/GridCtrl.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/RowLocks.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Catalogue column -> 产品 field for columns 1..34; later columns keep their own field.
constexpr int kPaneOrder[] = {0,  1,  2,  3,  6,  4,  7,  16, 17, 13, 19, 26, 27, 23, 5,  8,  9, 10,
                              11, 12, 14, 15, 18, 22, 20, 24, 25, 21, 28, 29, 30, 31, 32, 33, 34};

} // namespace

void CSalesCatalogue::BuildCatalogueSql(int rights, const std::array<bool, 8>& allowed, bool tradingEdition)
{
    m_bWarehouseAllowed = allowed;
    m_baseParams.clear();
    if (g_nWarehouseCount == 0 || tradingEdition || IsAdministrator(rights)) {
        m_strBaseSql = T("SELECT * FROM 产品 WHERE 1=1 ");
        return;
    }
    QString sql;
    for (int i = 0; i < g_nWarehouseCount && i < 8; ++i) {
        if (!allowed[size_t(i)])
            continue;
        sql += sql.isEmpty() ? T("SELECT * FROM 产品 Where (仓库代号=? ") : T(" OR 仓库代号=? ");
        m_baseParams << g_strWarehouseCode[i];
    }
    // no allowed warehouse: nothing is listed (rather than a query without condition)
    m_strBaseSql = sql.isEmpty() ? T("SELECT * FROM 产品 Where 1=0 ") : sql + T(") ");
}

SqlText CSalesCatalogue::OpeningQuery(bool productionOrderKind, const QString& currentWarehouseCode) const
{
    if (!currentWarehouseCode.isEmpty())
        return {T("SELECT * FROM 产品 where 仓库代号=? Order by 序号"), {currentWarehouseCode}};
    SqlText q{m_strBaseSql, m_baseParams};
    if (productionOrderKind)
        q.sql += T(" and (产品类别 LIKE '成品%') ");
    q.sql += T(" Order by 序号");
    return q;
}

void CSalesCatalogue::SetUpColumns(bool tradingEdition)
{
    LoadFields();
    for (int j = 0; j < CATALOG_MAX_FIELDS; ++j)
        m_nColField[j] = j < int(std::size(kPaneOrder)) && j <= m_nFields ? kPaneOrder[j] : j;
    for (int j = 0; j <= m_nFields; ++j)
        if (m_nColField[j] > m_nFields)
            m_nColField[j] = j;
    for (int j = 0; j <= m_nFields; ++j)
        m_nFieldCol[m_nColField[j]] = j;
    // widths by field number (LoadFields computed the general rule)
    for (int k : {1, 2, 4, 5, 8, 9, 10, 11, 12, 14, 18, 21, 22, 24, 25, 27, 28, 29, 30, 31, 32, 33, 34})
        if (k <= m_nFields)
            m_nColWidth[k] = 0;
    auto set = [&](int k, int w) {
        if (k <= m_nFields)
            m_nColWidth[k] = w;
    };
    set(6, 120);
    set(7, 40);
    set(13, 60);
    set(17, 60);
    set(15, tradingEdition ? 60 : 0);
    set(16, tradingEdition ? 60 : 0);
    set(19, 100);
    set(23, 100);
    set(20, 150);
    set(26, 80);
    m_nColWidth[0] = 40;
    SetUpGrid();
    if (m_pGrid) {
        m_pGrid->SetCellsEditable(false);
        m_pGrid->SetHeaderCols(std::min(6, m_nFields + 1));
    }
}

void CSalesCatalogue::ListedFrom(const SqlText& query, std::optional<SearchTerms> terms)
{
    // the lists' queries end with their order, if any: the narrowing's conditions go before it
    const qsizetype at = query.sql.lastIndexOf(QStringLiteral(" order by "), -1, Qt::CaseInsensitive);
    m_listedWhere = {at < 0 ? query.sql : query.sql.left(at), query.params};
    m_listedOrder = at < 0 ? QString() : query.sql.mid(at);
    m_listedTerms = std::move(terms);
    m_narrowedBy.clear();
}

void CSalesCatalogue::Fill(const SqlText& query)
{
    ListedFrom(query);
    OpenList(query);
    FillGrid();
    WriteGatheredNotes();
}

bool CSalesCatalogue::StartFill(const SqlText& query, int firstRows)
{
    m_lastFill = query;
    ListedFrom(query);
    m_pendingNarrow.clear();
    if (BeginListFill(query, firstRows))
        return true;
    WriteGatheredNotes();
    return false;
}

bool CSalesCatalogue::FillMore(int rows)
{
    if (!IsFilling())
        return false;
    const bool search = IsSearching(); // a search's rows get no notes
    if (FillStep(rows))
        return true;
    if (!search)
        WriteGatheredNotes();
    // the narrowing typed meanwhile, now over the whole list
    const QStringList narrow = std::exchange(m_pendingNarrow, {});
    for (const QString& text : narrow)
        Narrow(text);
    return false;
}

void CSalesCatalogue::EndFill()
{
    m_pendingNarrow.clear();
    if (IsFilling() && !IsSearching())
        ApplyMiddleUnitNotes();
}

int CSalesCatalogue::Search(const QString& query, int firstRows)
{
    m_pendingNarrow.clear();
    if (query.isEmpty())
        ListedFrom({m_strBaseSql, m_baseParams});
    else
        ListedFrom(SearchListQuery(SplitQuery(query)), SplitQuery(query));
    return CCatalogList::Search(query, firstRows);
}

QString CSalesCatalogue::MiddleUnitNote(const QString& note, const QString& midUnit, double count, double baseQty,
                                        bool* skip)
{
    if (skip)
        *skip = true;
    if (midUnit.isEmpty() || baseQty <= 0)
        return note;
    if (skip)
        *skip = false;
    QString r = note;
    const QString mark = midUnit + QLatin1Char(',');
    const int at = r.indexOf(mark);
    if (at > 0)
        r = r.mid(at + mark.size());
    const double n = count / baseQty;
    if (n > 1)
        r = QString::asprintf("%d", int(n)) + midUnit + QLatin1Char(',') + r;
    return r;
}

int CSalesCatalogue::ApplyMiddleUnitNotes()
{
    GatherNotes(1, m_nRows);
    return WriteGatheredNotes();
}

bool CSalesCatalogue::FillRows(int rows, bool wait)
{
    // the notes of the rows shown, a slice a step (the whole list's at once would hold the
    // window); IsFilling stays true until the last slice is gone through
    if (m_nFillNext >= 0 && !IsSearching()) {
        const int from = m_nFillNext + 1;
        const int end = wait ? m_nRows : std::min(m_nRows, from + std::max(rows, 1));
        GatherNotes(from, end);
        if (end < m_nRows) {
            m_nFillNext = end - 1;
            return true;
        }
    }
    return CCatalogList::FillRows(rows, wait);
}

void CSalesCatalogue::GatherNotes(int firstRow, int endRow)
{
    if (!m_pGrid || firstRow >= endRow)
        return;
    const int midField = FieldPosition(T("中间单位"));
    const int noteField = FieldPosition(T("备注"));
    if (midField <= 0 || noteField <= 0 || m_nFields < 15)
        return;
    const int countCol = m_nFieldCol[15];
    const int baseCol = m_nFieldCol[11];
    const int midCol = m_nFieldCol[midField];
    const int noteCol = m_nFieldCol[noteField];
    const int codeCol = m_nFieldCol[PF_CODE];
    const CRecordset* rs = m_pRecordset && m_pRecordset->IsOpen() ? m_pRecordset.get() : nullptr;
    for (int r = std::max(firstRow, 1); r < endRow && r < m_nRows; ++r) {
        // a row that shows its product as read: its texts made from the record, its new note
        // shown in place of the record's when the grid draws it (no cell written per row)
        const int src = rs && !m_pGrid->RowHasOwnTexts(r) ? SourceRow(r) : -1;
        const bool fromRecord = src >= 0 && src < rs->GetRecordCount();
        const auto text = [&](int col) { return fromRecord ? RowText(src, col) : m_pGrid->GetCellText(r, col); };
        if (fromRecord) {
            // most products have no middle unit: passed over without making any text
            const QVariant stored = rs->GetValueAt(src, midField - 1);
            if (stored.isNull() || (stored.typeId() == QMetaType::QString && stored.toString().isEmpty()))
                continue;
        }
        const QString mid = text(midCol);
        if (mid.isEmpty())
            continue;
        bool skip = false;
        const QString old = text(noteCol);
        QString note = MiddleUnitNote(old, mid, Values::Lenient(text(countCol)), Values::Lenient(text(baseCol)), &skip);
        if (skip || note == old)
            continue;
        note = note.left(50); // the column holds 50 characters
        const qlonglong code = text(codeCol).toLongLong();
        // the note goes only over the 备注 it was made from: the stored value as read
        QVariant made = fromRecord ? rs->GetValueAt(src, noteField - 1) : QVariant(old);
        if (fromRecord && m_notes.contains(src))
            made = m_notes.value(src); // a note of this fill, not written yet, is in its place
        if (fromRecord)
            m_notes.insert(src, note);
        else
            m_pGrid->SetCellText(r, noteCol, note);
        m_noteWrites.push_back({code, note, made});
    }
}

int CSalesCatalogue::WriteGatheredNotes()
{
    if (m_pGrid && !m_notes.isEmpty())
        m_pGrid->Invalidate();
    NoteWrites writes = std::exchange(m_noteWrites, {});
    if (writes.empty())
        return 0;
    const int written = int(writes.size());
    if (m_pfnWriteNotesLater) {
        m_pfnWriteNotesLater(std::move(writes));
        return written;
    }
    try {
        WriteMiddleUnitNotes(*theApp.m_pConnection, writes);
    } catch (const CDbException& e) {
        if (m_pfnShowFailure)
            m_pfnShowFailure(NotesFailureText(e));
        return 0;
    }
    return written;
}

QString CSalesCatalogue::RowText(int src, int col) const
{
    if (!m_notes.isEmpty() && col == m_nFieldCol[FieldPosition(T("备注"))])
        if (const auto it = m_notes.constFind(src); it != m_notes.constEnd())
            return *it;
    return CCatalogList::RowText(src, col);
}

RowTextFn CSalesCatalogue::TakeRowTexts() const
{
    RowTextFn list = CCatalogList::TakeRowTexts();
    if (m_notes.isEmpty())
        return list;
    // the notes as they are now (shared, not copied)
    return [list, notes = m_notes, col = m_nFieldCol[FieldPosition(T("备注"))]](int src, int c) {
        if (c == col)
            if (const auto it = notes.constFind(src); it != notes.constEnd())
                return *it;
        return list(src, c);
    };
}

void CSalesCatalogue::WriteMiddleUnitNotes(CDbConnection& conn, const NoteWrites& writes,
                                           const std::function<bool()>& goOn)
{
    // many products a statement, each statement a unit of its own: "UPDATE 产品 SET 备注=CASE
    // 产品编码 WHEN ? THEN ? … END WHERE 产品编码 IN (?, …) AND ((产品编码=? AND 备注=?) OR …)"
    // (at most five values a product, within every engine's limit)
    constexpr size_t kPerUnit = 120;
    for (size_t first = 0; first < writes.size(); first += kPerUnit) {
        if (first > 0 && goOn && !goOn())
            return;
        const size_t end = std::min(writes.size(), first + kPerUnit);
        QString cases, keys, made;
        QVariantList params, codes, olds;
        for (size_t i = first; i < end; ++i) {
            const NoteWrite& w = writes[i];
            cases += QStringLiteral(" WHEN ? THEN ?");
            keys += i == first ? QStringLiteral("?") : QStringLiteral(",?");
            params << w.code << w.note;
            codes << w.code;
            made += i == first ? QString() : QStringLiteral(" OR ");
            olds << w.code;
            if (w.old.isNull() || w.old.toString().isEmpty()) {
                made += T("(产品编码=? AND (备注 IS NULL OR 备注=''))");
            } else {
                made += T("(产品编码=? AND 备注=?)");
                olds << w.old.toString();
            }
        }
        // a unit that locks its products (in their code order, as a sale locks its own) runs
        // beside the saves of other products: a save waits only for a unit holding one of its
        CRowLockedWork work(conn);
        QList<qlonglong> locked;
        for (size_t i = first; i < end; ++i)
            locked << writes[i].code;
        DbLockRows(conn, T("产品"), T("产品编码"), locked);
        conn.Execute(T("UPDATE 产品 SET 备注=CASE 产品编码") + cases + T(" END WHERE 产品编码 IN (") + keys + T(") AND (")
                         + made + T(")"),
                     params + codes + olds);
        work.Commit();
    }
}

QString CSalesCatalogue::NotesFailureText(const CDbException& e)
{
    // the notes are written by themselves after a fill: the operator saved nothing, and a
    // later fill writes the notes left unwritten
    const QString what = T("产品备注中的中间单位数量没有全部写入(单据不受影响)，下次列出这些产品时会再写。");
    if (e.Kind() == DbErrorKind::Unreachable)
        return T("与数据库服务器的连接中断了，") + what;
    return what + T("\r\n错误信息:") + e.Description();
}

bool CSalesCatalogue::NarrowBeside(const QString& text, int firstRows)
{
    m_narrowedBy << text;
    if (!m_pGrid || (!IsFilling() && m_nRows - 1 <= std::max(m_nNarrowAtOnceRows, firstRows))) {
        Narrow(text);
        return false;
    }
    // a list still being read is given up (the notes of the rows shown are written, as a fill
    // of those rows writes them); the rows shown among the first ones narrowed now
    if (IsFilling() && !IsSearching())
        ApplyMiddleUnitNotes();
    Narrow(text, firstRows);
    // the list read again, narrowed: LIKE finds the products where each text may stand, the
    // test of the shown texts follows beside the window
    SqlText q = m_listedWhere;
    QVector<SearchColumn> columns;
    for (int k = 1; k <= m_nFields; ++k)
        columns.push_back({m_strFieldName[k], m_nFieldType[k]});
    for (const QString& t : std::as_const(m_narrowedBy))
        q.sql += T(" AND ") + AnyColumnLike(columns, t, q.params);
    q.sql += m_listedOrder;
    // a search's terms over the fields the grid shows; each text over fields 1 .. fields-1
    std::vector<int> shown, narrowed;
    for (int j = 1; j <= m_nFields; ++j)
        if (FieldShowsText(m_nColField[j]))
            shown.push_back(m_nColField[j] - 1);
    const int last = std::min(m_nFields - 1, CATALOG_MAX_FIELDS - 1);
    for (int k = 1; k <= last; ++k)
        if (FieldShowsText(k))
            narrowed.push_back(k - 1);
    std::vector<CShownTermsMatch> texts;
    for (const QString& t : std::as_const(m_narrowedBy)) {
        SearchTerms one;
        one.f = t;
        texts.emplace_back(one);
    }
    std::optional<CShownTermsMatch> terms;
    if (m_listedTerms)
        terms.emplace(*m_listedTerms);
    ShowFoundBeside(q, [terms, texts = std::move(texts), shown, narrowed, category = m_strCategory](const CRecordset& rs) {
        Found found;
        found.category = category; // a narrowing keeps the category chosen
        const int count = rs.GetRecordCount();
        for (int at = 0; at < count; ++at) {
            if (terms && !terms->Holds(rs, at, shown))
                continue;
            bool keep = true;
            for (const CShownTermsMatch& t : texts)
                if (!t.Holds(rs, at, narrowed)) {
                    keep = false;
                    break;
                }
            if (keep)
                found.rows.push_back(at);
        }
        return found;
    });
    return true;
}

void CSalesCatalogue::Narrow(const QString& text, int maxRows)
{
    if (!m_pGrid || m_nRows <= 1)
        return;
    // the rows move up: the notes of those a fill has not gone through yet are taken first
    if (IsFilling() && !IsSearching() && m_nFillNext + 1 < m_nRows) {
        GatherNotes(m_nFillNext + 1, m_nRows);
        m_nFillNext = m_nRows - 1;
    }
    const int rows = maxRows > 0 ? std::min(m_nRows, maxRows + 1) : m_nRows;
    const int last = std::min(m_nFields - 1, CATALOG_MAX_FIELDS - 1);
    std::vector<int> cols;
    for (int k = 1; k <= last; ++k)
        cols.push_back(m_nFieldCol[k]);
    int to = 1;
    GRID_CELL cell;
    for (int r = 1; r < rows; ++r) {
        bool keep = false;
        for (int c : cols)
            if (m_pGrid->GetCellText(r, c).contains(text)) {
                keep = true;
                break;
            }
        if (!keep)
            continue;
        // the kept rows take their texts as shown into their own cells (the rows read them
        // from the list's recordset, and the shrinking below drops that source), the formats
        // as the cells hold them
        for (int c = 1; c <= m_nFields; ++c) {
            const QString shown = m_pGrid->GetCellText(r, c);
            if (to != r) {
                cell.nRow = r;
                cell.nCol = c;
                cell.nMask = GRID_MASK_FORMAT;
                m_pGrid->GetCell(&cell);
                cell.nRow = to;
                m_pGrid->SetCell(&cell);
            }
            m_pGrid->SetCellText(to, c, shown);
        }
        m_pGrid->SetCellText(to, 0, QString::number(to));
        ++to;
    }
    m_nRows = to;
    m_pGrid->ResizeRows(m_nRows);
}

QString CSalesCatalogue::DuplicateMessage(const QString& name, const QString& model) const
{
    CRecordset rs;
    QVariantList params = m_baseParams;
    params << name;
    rs.OpenReadOnly(*theApp.m_pConnection, m_strBaseSql + T(" AND 产品名称=?"), params);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        if (theApp.GetFieldText(rs, T("产品名称")) != name || theApp.GetFieldText(rs, T("规格型号")) != model)
            continue;
        const QString category = theApp.GetFieldText(rs, T("产品类别"));
        if (!model.isEmpty())
            return T("“") + category + T("”中已有“") + name + T("(") + model + T(")”");
        return T("“") + category + T("”中已有“") + name + T("”");
    }
    return {};
}

void CSalesCatalogue::ShowStoredCounts(CDbConnection& conn, const QSet<qlonglong>& codes)
{
    if (codes.isEmpty() || !m_pGrid)
        return;
    const char* const counts[] = {"库存数", "门店数", "仓库数", "入库数", "出库数"};
    QStringList names;
    QVector<int> positions;
    for (const char* name : counts)
        if (const int k = FieldPosition(T(name)); k > 0) {
            names << T(name);
            positions << k;
        }
    if (names.isEmpty())
        return;
    QStringList marks;
    QVariantList params;
    for (const qlonglong code : codes) {
        marks << T("?");
        params << code;
    }
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT 产品编码, ") + names.join(T(", ")) + T(" FROM 产品 WHERE 产品编码 IN (")
                              + marks.join(T(",")) + T(")"),
                    params);
    QHash<qlonglong, QStringList> stored;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList texts;
        for (int i = 0; i < names.size(); ++i)
            texts << theApp.FieldValueText(rs.GetValue(i + 1), rs.GetField(i + 1).type);
        stored.insert(rs.GetValue(0).toLongLong(), texts);
    }
    for (int r = 1; r < m_nRows; ++r) {
        const auto it = stored.constFind(CellText(r, PF_CODE).trimmed().toLongLong());
        if (it == stored.constEnd())
            continue;
        for (int i = 0; i < positions.size(); ++i)
            if (CellText(r, positions[i]) != it->at(i))
                SetCellText(r, positions[i], it->at(i));
    }
}

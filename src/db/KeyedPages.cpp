/*
 * Serves the rows of a long list from its keys, fetching records a page at a time. Locate answers
 * from the whole recordset while one is loaded, otherwise from a small cache of pages that
 * ReadPage fills. SetKeys has to come first, as it supplies the connection, names and keys the
 * rest work with. Source row numbers index the keys and do not shift; deletions sit in a sorted
 * list that only changes the numbers shown.
 */
#include "db/KeyedPages.h"

#include "db/Connection.h"
#include "db/Recordset.h"

#include <QHash>

#include <algorithm>

CKeyedPages::CKeyedPages() = default;
CKeyedPages::~CKeyedPages() = default;

void CKeyedPages::SetKeys(CDbConnection& conn, const QString& table, const QString& keyField,
                          std::vector<qint64> keys, int pageRows)
{
    // Pages, deletion marks and the whole recordset all go by source row number, so the old list's
    // must be gone before new keys come in.
    Clear();
    m_conn = &conn;
    m_table = table;
    m_keyField = keyField;
    m_keys = std::move(keys);
    // At least one row a page, since Locate divides by this.
    m_nPageRows = std::max(1, pageRows);
}

void CKeyedPages::Clear()
{
    m_keys = {};
    m_deleted.clear();
    m_pages.clear();
    ReleaseWhole();
}

int CKeyedPages::KeyIndex(const CRecordset& rs) const
{
    return rs.RequireField(m_keyField);
}

bool CKeyedPages::ReadPage(int index, Page& p) const
{
    // the page's records by their keys, in one query
    const int first = index * m_nPageRows;
    // The last page may be short: with 700 keys and 300 a page, page 2 starts at 600 and asks for
    // 100.
    const int count = std::min(m_nPageRows, Count() - first);
    p.index = index;
    p.rs = std::make_unique<CRecordset>();
    QString sql = QStringLiteral("SELECT * FROM ") + m_table + QStringLiteral(" WHERE ") + m_keyField
                  + QStringLiteral(" IN (");
    QVariantList params;
    params.reserve(count);
    for (int i = 0; i < count; ++i) {
        sql += i ? QStringLiteral(",?") : QStringLiteral("?");
        params << m_keys[size_t(first + i)];
    }
    sql += QLatin1Char(')');
    try {
        p.rs->Open(*m_conn, sql, params, adOpenStatic, adLockReadOnly);
        const CRecordset& r = *p.rs;
        const int keyIndex = KeyIndex(r);
        QHash<qint64, int> rowOfKey;
        rowOfKey.reserve(r.GetRecordCount());
        for (int i = 0; i < r.GetRecordCount(); ++i)
            rowOfKey.insert(r.GetValueAt(i, keyIndex).toLongLong(), i);
        // The query sets no order and returns nothing for a deleted key, so each place in the page
        // is matched by key; -1 marks a row that is gone.
        p.rowOf.assign(size_t(count), -1);
        for (int i = 0; i < count; ++i)
            p.rowOf[size_t(i)] = rowOfKey.value(m_keys[size_t(first + i)], -1);
    } catch (const CDbException&) {
        return false;
    }
    return true;
}

bool CKeyedPages::Locate(int src, const CRecordset** rs, int* row) const
{
    if (src < 0 || src >= Count() || !m_conn)
        return false;
    if (m_whole) {
        *rs = m_whole.get();
        *row = m_wholeRowOf[size_t(src)];
        return *row >= 0;
    }
    const int index = src / m_nPageRows;
    auto page = std::find_if(m_pages.begin(), m_pages.end(), [index](const Page& p) { return p.index == index; });
    if (page == m_pages.end()) {
        Page p;
        if (!ReadPage(index, p))
            return false; // shown empty; read again when asked again
        // The recordset handed out belongs to its page: the pointer holds until later reads push
        // that page out, or the pages are dropped.
        m_pages.push_front(std::move(p));
        if (m_pages.size() > size_t(kKeptPages))
            m_pages.pop_back();
        page = m_pages.begin();
    } else if (page != m_pages.begin()) {
        std::rotate(m_pages.begin(), page, page + 1);
        page = m_pages.begin();
    }
    *rs = page->rs.get();
    *row = page->rowOf[size_t(src - index * m_nPageRows)];
    return *row >= 0;
}

void CKeyedPages::MarkDeleted(int src)
{
    // Kept sorted and without duplicates: IsDeleted searches it by halves, and RowNumber counts
    // its entries.
    if (!IsDeleted(src))
        m_deleted.insert(std::upper_bound(m_deleted.begin(), m_deleted.end(), src), src);
}

bool CKeyedPages::IsDeleted(int src) const
{
    return std::binary_search(m_deleted.begin(), m_deleted.end(), src);
}

int CKeyedPages::RowNumber(int src) const
{
    // With rows 2 and 5 deleted, source row 6 shows as 6 + 1 - 2 = 5.
    return src + 1 - int(std::lower_bound(m_deleted.begin(), m_deleted.end(), src) - m_deleted.begin());
}

void CKeyedPages::ReadWhole(const QString& sql, const QVariantList& params, const std::function<void(int)>& progress,
                            bool readOnly, const QStringList& readable)
{
    if (m_whole || !m_conn)
        return;
    auto whole = std::make_unique<CRecordset>();
    if (readOnly)
        whole->OpenReadOnly(*m_conn, sql, params, readable);
    else
        whole->Open(*m_conn, sql, params, adOpenStatic, adLockReadOnly);
    const int count = whole->GetRecordCount();
    const int keyIndex = KeyIndex(*whole);
    const size_t n = m_keys.size();
    m_wholeRowOf.assign(n, -1);
    // the rows come in the keys' order, but for rows changed since the keys were read:
    // once out of step, every row is found by its key
    QHash<qint64, int> rowOfKey;
    bool hashed = false;
    int next = 0;
    for (size_t src = 0; src < n; ++src) {
        if (progress && src % 1024 == 0)
            progress(int(src));
        const qint64 key = m_keys[src];
        int at = -1;
        // Keys 7, 8, 9 against rows 7, 9: 7 matches row 0, then 8 meets 9 and the hash is built; 8
        // gets -1 and 9 gets row 1.
        if (!hashed && next < count) {
            if (whole->GetValueAt(next, keyIndex).toLongLong() == key) {
                at = next++;
            } else {
                rowOfKey.reserve(count);
                for (int i = 0; i < count; ++i)
                    rowOfKey.insert(whole->GetValueAt(i, keyIndex).toLongLong(), i);
                hashed = true;
            }
        }
        if (hashed)
            at = rowOfKey.value(key, -1);
        m_wholeRowOf[src] = at;
    }
    // Set last: if the query or progress throws, m_whole is still empty and Locate goes on with
    // pages.
    m_whole = std::move(whole);
}

void CKeyedPages::ReleaseWhole()
{
    m_whole.reset();
    m_wholeRowOf = {};
}

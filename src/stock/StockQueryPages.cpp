#include "stock/StockQueryPages.h"

#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockModel.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr int kKeyField = 0; // 序号, the first field of 出入库明细

bool IsIn(const CRecordset& rs, int row, int dirIndex)
{
    return TextFile::TrimTrailingBlanks(theApp.FieldValueText(rs.GetValueAt(row, dirIndex), rs.GetField(dirIndex).type))
           == StockModel::kIn;
}

} // namespace

CMovementPages::CMovementPages() = default;
CMovementPages::~CMovementPages() = default;

void CMovementPages::SetKeys(CDbConnection& conn, std::vector<qint64> keys, int pageRows)
{
    Clear();
    m_conn = &conn;
    m_keys = std::move(keys);
    m_nPageRows = std::max(1, pageRows);
}

void CMovementPages::Clear()
{
    m_keys = {};
    m_deleted.clear();
    m_pages.clear();
    ReleaseWhole();
}

bool CMovementPages::ReadPage(int index, Page& p) const
{
    // the page's movements by their keys, in one query
    const int first = index * m_nPageRows;
    const int count = std::min(m_nPageRows, Count() - first);
    p.index = index;
    p.rs = std::make_unique<CRecordset>();
    QString sql = QStringLiteral("SELECT * FROM 出入库明细 WHERE 序号 IN (");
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
        const int dirIndex = r.RequireField(QStringLiteral("出入库"));
        QHash<qint64, int> rowOfKey;
        rowOfKey.reserve(r.GetRecordCount());
        for (int i = 0; i < r.GetRecordCount(); ++i)
            rowOfKey.insert(r.GetValueAt(i, kKeyField).toLongLong(), i);
        p.rowOf.assign(size_t(count), -1);
        p.in.assign(size_t(count), 0);
        for (int i = 0; i < count; ++i) {
            const int at = rowOfKey.value(m_keys[size_t(first + i)], -1);
            p.rowOf[size_t(i)] = at;
            p.in[size_t(i)] = at >= 0 && IsIn(r, at, dirIndex);
        }
    } catch (const CDbException&) {
        return false;
    }
    return true;
}

bool CMovementPages::Locate(int src, const CRecordset** rs, int* row, bool* in) const
{
    if (src < 0 || src >= Count() || !m_conn)
        return false;
    if (m_whole) {
        *rs = m_whole.get();
        *row = m_wholeRowOf[size_t(src)];
        if (in)
            *in = m_wholeIn[size_t(src)] != 0;
        return *row >= 0;
    }
    const int index = src / m_nPageRows;
    auto page = std::find_if(m_pages.begin(), m_pages.end(), [index](const Page& p) { return p.index == index; });
    if (page == m_pages.end()) {
        Page p;
        if (!ReadPage(index, p))
            return false; // shown empty; read again when asked again
        m_pages.push_front(std::move(p));
        if (m_pages.size() > size_t(kKeptPages))
            m_pages.pop_back();
        page = m_pages.begin();
    } else if (page != m_pages.begin()) {
        std::rotate(m_pages.begin(), page, page + 1);
        page = m_pages.begin();
    }
    const int at = src - index * m_nPageRows;
    *rs = page->rs.get();
    *row = page->rowOf[size_t(at)];
    if (in)
        *in = page->in[size_t(at)] != 0;
    return *row >= 0;
}

void CMovementPages::MarkDeleted(int src)
{
    if (!IsDeleted(src))
        m_deleted.insert(std::upper_bound(m_deleted.begin(), m_deleted.end(), src), src);
}

bool CMovementPages::IsDeleted(int src) const
{
    return std::binary_search(m_deleted.begin(), m_deleted.end(), src);
}

int CMovementPages::RowNumber(int src) const
{
    return src + 1 - int(std::lower_bound(m_deleted.begin(), m_deleted.end(), src) - m_deleted.begin());
}

void CMovementPages::ReadWhole(const QString& sql, const QVariantList& params, const std::function<void(int)>& progress)
{
    if (m_whole || !m_conn)
        return;
    auto whole = std::make_unique<CRecordset>();
    whole->Open(*m_conn, sql, params, adOpenStatic, adLockReadOnly);
    const int count = whole->GetRecordCount();
    const int dirIndex = whole->RequireField(QStringLiteral("出入库"));
    const size_t n = m_keys.size();
    m_wholeRowOf.assign(n, -1);
    m_wholeIn.assign(n, 0);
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
        if (!hashed && next < count) {
            if (whole->GetValueAt(next, kKeyField).toLongLong() == key) {
                at = next++;
            } else {
                rowOfKey.reserve(count);
                for (int i = 0; i < count; ++i)
                    rowOfKey.insert(whole->GetValueAt(i, kKeyField).toLongLong(), i);
                hashed = true;
            }
        }
        if (hashed)
            at = rowOfKey.value(key, -1);
        m_wholeRowOf[src] = at;
        m_wholeIn[src] = at >= 0 && IsIn(*whole, at, dirIndex);
    }
    m_whole = std::move(whole);
}

void CMovementPages::ReleaseWhole()
{
    m_whole.reset();
    m_wholeRowOf = {};
    m_wholeIn = {};
}

// The free query: running the query for its operator, the result as texts, searches, and
// saving and deleting rows by their key.
#include "admin/FreeQuery.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/DbTypes.h"
#include "db/Recordset.h"
#include "db/ValueText.h"

#include <algorithm>

namespace {

const QString kPasswordTable = QStringLiteral("用户密码");

bool StartsWithSelect(const QString& sql)
{
    return sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive);
}

} // namespace

CFreeQuery::CFreeQuery(CVendaronApp& app, CDbConnection& conn, bool administrator)
    : m_app(app), m_conn(conn), m_bAdministrator(administrator)
{
}

QString CFreeQuery::StoredQuery(const QString& appDir)
{
    bool ok = false;
    const QString line = TextFile::TrimRight(TextFile::ReadFirstLine(appDir + QStringLiteral("我的查询.txt"), &ok));
    return ok && !line.trimmed().isEmpty() ? line : DefaultQuery();
}

QString CFreeQuery::QueryFileText(const QString& path)
{
    bool ok = false;
    const QString line = TextFile::TrimRight(TextFile::ReadFirstLine(path, &ok));
    return ok ? line : QString();
}

bool CFreeQuery::MayWrite(const QString& sql)
{
    return !StartsWithSelect(sql);
}

bool CFreeQuery::IsTypedQuery(const QString& text)
{
    return text.startsWith(QLatin1String("select")) || text.startsWith(QLatin1String("SELECT"));
}

QStringList CFreeQuery::ReadableTables()
{
    QStringList tables = m_conn.TableNames();
    tables.removeIf([](const QString& t) { return t.compare(kPasswordTable, Qt::CaseInsensitive) == 0; });
    return tables;
}

QString CFreeQuery::Run(const QString& sql, const QVariantList& params)
{
    if (sql.trimmed().isEmpty())
        return QStringLiteral("查询语句是空的");
    CRecordset rs;
    QString notice;
    try {
        if (m_bAdministrator && !StartsWithSelect(sql)) {
            // the administrator's statement that writes
            const int changed = m_conn.Execute(sql, params);
            notice = QStringLiteral("语句已执行，共%1行数据被修改").arg(changed);
        } else if (m_bAdministrator) {
            rs.Open(m_conn, sql, params);
        } else {
            rs.OpenReadOnly(m_conn, sql, params, ReadableTables());
        }
    } catch (const CDbException& e) {
        return QStringLiteral("查询不能执行：") + e.Description();
    }
    m_strNotice = notice;
    m_columns.clear();
    m_rows.clear();
    m_keys.clear();
    m_nKeyColumn = -1;
    m_strTable.clear();
    if (!rs.IsOpen())
        return {};
    const int n = rs.GetFieldCount();
    for (int i = 0; i < n; ++i) {
        const CDbField& f = rs.GetField(i);
        m_columns.push_back({f.name, f.type, f.definedSize});
    }
    m_strTable = rs.GetTable();
    if (!m_strTable.isEmpty() && n > 0)
        m_nKeyColumn = 0;
    const int count = rs.GetRecordCount();
    m_rows.reserve(size_t(count));
    for (int r = 0; r < count; ++r) {
        QStringList cells;
        cells.reserve(n);
        for (int i = 0; i < n; ++i)
            cells << m_app.FieldValueText(rs.GetValueAt(r, i), m_columns[i].type);
        m_rows.push_back(std::move(cells));
        if (m_nKeyColumn >= 0)
            m_keys.push_back(rs.GetValueAt(r, m_nKeyColumn));
    }
    return {};
}

QString CFreeQuery::Open(const QString& sql)
{
    const QString error = Run(sql, {});
    if (error.isEmpty())
        m_strSql = sql;
    return error;
}

QString CFreeQuery::Reopen()
{
    return Run(m_strSql, {});
}

QueryConditions::Outcome CFreeQuery::FieldSearch(const QueryConditions::Request& request, QString* error)
{
    QueryConditions::Outcome o = QueryConditions::Build(m_strSql, request);
    if (o.kind == QueryConditions::Outcome::Refused)
        *error = o.message;
    else if (o.kind == QueryConditions::Outcome::Query)
        *error = Run(o.sql, o.params);
    return o;
}

int CFreeQuery::ColumnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name == name)
            return i;
    return -1;
}

QueryWords::Scope CFreeQuery::ScopeFor(const QueryConditions::Outcome& outcome, const QString& field1,
                                       const QString& field2) const
{
    QueryWords::Scope scope;
    scope.columnMatch = outcome.columnMatch;
    scope.anyColumnFirstOnly = outcome.anyColumn;
    scope.firstColumn = ColumnIndex(field1);
    scope.secondColumn = ColumnIndex(field2);
    return scope;
}

std::vector<int> CFreeQuery::WordSearch(const QString& text, const QueryWords::Scope& scope) const
{
    std::vector<int> kept;
    const QueryWords::Words words = QueryWords::Split(text);
    for (int r = 0; r < RowCount(); ++r)
        if (QueryWords::RowMatches(m_rows[size_t(r)], words, scope))
            kept.push_back(r);
    return kept;
}

CSaveOutcome CFreeQuery::Save(const std::vector<Edit>& edits)
{
    if (!m_bAdministrator)
        return CSaveOutcome::Refusal(QStringLiteral("无此操作权限!"));
    if (m_nKeyColumn < 0)
        return CSaveOutcome::Refusal(QStringLiteral("查询结果没有关键字段，不能存盘"));
    // check: every value read once, the first refusal stops the save
    struct Write {
        int row;
        int column;
        QVariant value;
    };
    std::vector<Write> writes;
    for (const Edit& e : edits) {
        if (e.row < 0 || e.row >= RowCount() || e.column < 0 || e.column >= m_columns.size())
            continue;
        const Column& c = m_columns[e.column];
        if (e.column == m_nKeyColumn || e.text.isEmpty() || c.name == QLatin1String("图片"))
            continue;
        if (e.text == m_rows[size_t(e.row)][e.column])
            continue;
        QVariant value;
        if (DbIsTextType(c.type)) {
            value = c.definedSize > 0 && c.definedSize < 65536 ? Gbk::LeftBytes(e.text, c.definedSize) : e.text;
        } else if (c.type == adDate) {
            const std::optional<QDateTime> d = ValueText::ReadDate(e.text);
            if (!d)
                return CSaveOutcome::Refusal(c.name + QLatin1Char(' ') + e.text + QStringLiteral("失败"), e.row,
                                             c.name);
            value = *d;
        } else if (c.type == adBoolean) {
            value = e.text == QLatin1String("是") || e.text == QLatin1String("1") || e.text == QLatin1String("-1");
        } else {
            const ValueText::NumberReading n = ValueText::ReadDecimal(e.text);
            if (!n.Ok())
                return CSaveOutcome::Refusal(c.name + QLatin1Char(' ') + e.text + QStringLiteral("失败"), e.row,
                                             c.name);
            value = n.value;
        }
        writes.push_back({e.row, e.column, value});
    }
    if (writes.empty())
        return CSaveOutcome::Done();
    std::stable_sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.row < b.row; });
    // write: one unit of work; a row changed by another workstation stops everything
    const QString select = QStringLiteral("SELECT * FROM %1 WHERE %2=?")
                               .arg(DbQuoteName(m_strTable), DbQuoteName(m_columns[m_nKeyColumn].name));
    try {
        CUnitOfWork work(m_conn);
        size_t i = 0;
        while (i < writes.size()) {
            const int row = writes[i].row;
            CRecordset rs;
            rs.Open(m_conn, select, {m_keys[size_t(row)]});
            if (rs.IsEOF())
                return CSaveOutcome::Failure(RowChangedByOthersText());
            for (; i < writes.size() && writes[i].row == row; ++i) {
                const int col = writes[i].column;
                const int field = rs.FieldIndex(m_columns[col].name);
                if (field < 0)
                    return CSaveOutcome::Failure(RowChangedByOthersText());
                if (m_app.FieldValueText(rs.GetValue(field), m_columns[col].type) != m_rows[size_t(row)][col])
                    return CSaveOutcome::Failure(RowChangedByOthersText());
                rs.SetValue(field, writes[i].value);
            }
            rs.Update();
        }
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    for (const Write& w : writes)
        m_rows[size_t(w.row)][w.column] = m_app.FieldValueText(w.value, m_columns[w.column].type);
    return CSaveOutcome::Done();
}

CSaveOutcome CFreeQuery::DeleteRow(int row)
{
    if (!m_bAdministrator)
        return CSaveOutcome::Refusal(QStringLiteral("无此操作权限!"));
    if (m_nKeyColumn < 0)
        return CSaveOutcome::Refusal(QStringLiteral("查询结果没有关键字段，不能删除"));
    if (row < 0 || row >= RowCount())
        return CSaveOutcome::Refusal(QStringLiteral("请选择要删除的行！"));
    try {
        CUnitOfWork work(m_conn);
        const int n = m_conn.Execute(QStringLiteral("DELETE FROM %1 WHERE %2=?")
                                         .arg(DbQuoteName(m_strTable), DbQuoteName(m_columns[m_nKeyColumn].name)),
                                     {m_keys[size_t(row)]});
        if (n != 1)
            return CSaveOutcome::Failure(RowChangedByOthersText());
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    m_rows.erase(m_rows.begin() + row);
    m_keys.erase(m_keys.begin() + row);
    return CSaveOutcome::Done();
}

/*
 * Steps one statement from its first row to its last and hands the same CRawRow to the caller's
 * function each time, so the view is good only during that call. The view reads a column when it
 * is first asked for and keeps the value until the row number moves on. StreamRows walks on the
 * caller's connection. CRowStreamReader packs the query into a Job, whose Run takes an idle
 * connection, walks with the abandoned flag as its stop test, and stores a failure, if there is
 * one, before it sets done.
 */
#include "core/RowStream.h"

#include "core/FieldSearch.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/IdleConnections.h"
#include "db/StoredOrder.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

// Ignores case; when two fields share a name the first one wins, as in a join that selects the
// same column name twice.
int CRawRow::FieldIndex(const QString& name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Reads a column from the statement at most once per row: m_readAt holds the row number the cached
// value belongs to. The reference points into the cache, so a later row's read of the same column
// overwrites it.
const CDbRawValue& CRawRow::Raw(int col) const
{
    CDbRawValue& v = m_raw[size_t(col)];
    if (m_readAt[size_t(col)] != m_row) {
        m_st->RawValue(m_column[size_t(col)], m_fields[size_t(col)].type, v);
        m_readAt[size_t(col)] = m_row;
    }
    return v;
}

// Text and blob bytes are copied into the QVariant, so the result may be kept after the row; a
// null gives an invalid QVariant.
QVariant CRawRow::Value(int col) const
{
    const CDbRawValue& v = Raw(col);
    switch (v.kind) {
    case CDbRawValue::Integer: return QVariant(qlonglong(v.i));
    case CDbRawValue::Double: return QVariant(v.d);
    case CDbRawValue::Bool: return QVariant(v.b);
    case CDbRawValue::Text: return QVariant(QString::fromUtf8(v.data, v.size));
    case CDbRawValue::Blob: return QVariant(QByteArray(v.data, v.size));
    default: return QVariant();
    }
}

QString CRawRow::Text(int col) const
{
    return theApp.FieldValueText(Value(col), m_fields[size_t(col)].type);
}

double CRawRow::Double(int col) const
{
    const CDbRawValue& v = Raw(col);
    switch (v.kind) {
    case CDbRawValue::Integer: return double(v.i);
    case CDbRawValue::Double: return v.d;
    case CDbRawValue::Bool: return v.b ? 1 : 0;
    case CDbRawValue::Null: return 0;
    default: return Value(col).toDouble();
    }
}

qint64 CRawRow::Key(int col) const
{
    const CDbRawValue& v = Raw(col);
    switch (v.kind) {
    case CDbRawValue::Integer: return v.i;
    // The cast drops the fraction: 12.9 gives 12 and -12.9 gives -12.
    case CDbRawValue::Double: return qint64(v.d);
    case CDbRawValue::Null: return 0;
    default: return Value(col).toLongLong();
    }
}

bool CRawRow::Holds(int col, const CShownTextTerm& term) const
{
    return term.In(Raw(col), m_fields[size_t(col)].type);
}

// The walk of one statement: the row view over it.
class CRowWalk {
public:
    static void Run(CDbConnection& conn, const SqlText& q, const QString& table,
                    const std::function<void(const CRawRow&)>& row, bool readOnly, const QStringList& readable,
                    const std::function<bool()>& stop)
    {
        // rows in the order a recordset of the query reads them
        const QString sql = WithStoredOrder(conn, conn.Translate(q.sql));
        const QVector<CDbField> tableFields = table.isEmpty() ? QVector<CDbField>() : conn.Columns(table);
        CDbStatement* st = readOnly ? conn.PrepareReadOnly(sql, readable) : conn.PrepareTranslated(sql);
        // Gives the statement back on every way out, including an exception from Step, from the
        // row function or from the stop test below.
        struct Release {
            CDbConnection& conn;
            CDbStatement* st;
            ~Release() { conn.ReleaseStatement(st); }
        } release{conn, st};
        conn.BindAll(st, q.params);
        CRawRow view;
        view.m_st = st;
        bool first = true;
        qint64 n = 0;
        while (conn.Step(st)) {
            // The field list is built once, at the first row; a query without rows never gets here
            // and never calls the row function.
            if (first) {
                // the fields of the result: the table's own where its columns come from it
                const QString hidden = conn.Eng().HiddenColumn();
                for (int c = 0; c < st->ColumnCount(); ++c) {
                    const QString name = st->ColumnName(c);
                    if (!hidden.isEmpty() && name == hidden)
                        continue;
                    CDbField f;
                    f.name = name;
                    bool known = false;
                    for (const CDbField& t : tableFields)
                        if (t.name.compare(name, Qt::CaseInsensitive) == 0) {
                            f = t;
                            known = true;
                            break;
                        }
                    if (!known) {
                        f.declaredType = st->ColumnDeclType(c);
                        if (!f.declaredType.isEmpty())
                            DbClassifyDeclaredType(f.declaredType, f.type, f.definedSize);
                        else
                            f.type = adEmpty;
                    }
                    view.m_fields.push_back(f);
                    // Skipping the hidden column shifts the numbering: with it at result column 0,
                    // field 0 maps to result column 1.
                    view.m_column.push_back(c);
                }
                view.m_raw.resize(view.m_fields.size());
                // 0 marks a field as not yet read; m_row starts at 1 and is raised before the
                // first call, so the first row is number 2.
                view.m_readAt.assign(view.m_fields.size(), 0);
                first = false;
            }
            // The stop test runs once in 4096 rows to keep it cheap: a walk of 10000 rows asks at
            // rows 4096 and 8192, before that row is handed on.
            if (stop && (++n & 4095) == 0 && stop())
                throw CDbException(QStringLiteral("读取已放弃"));
            // Raising the number makes all the cached values stale at once, without clearing them.
            ++view.m_row;
            row(view);
        }
    }
};

void StreamRows(CDbConnection& conn, const SqlText& q, const QString& table, const std::function<void(const CRawRow&)>& row,
                bool readOnly, const QStringList& readable, const std::function<bool()>& stop)
{
    CRowWalk::Run(conn, q, table, row, readOnly, readable, stop);
}

namespace {

// Static, so a connection that goes back to the idle ones can go on referring to it after the job
// is gone.
const std::atomic<bool>& NeverStop()
{
    static const std::atomic<bool> never{false};
    return never;
}

} // namespace

struct CRowStreamReader::Job {
    QString location, table;
    SqlText q;
    std::function<void(const CRawRow&)> row;
    bool readOnly = false;
    QStringList readable;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false};
    std::thread thread;
    CStatementStop running; // a walk given up on is stopped where it runs

    void Cancel() { running.Stop(); }
    void Run()
    {
        std::unique_ptr<CDbConnection> kept;
        try {
            MeetReadBesideFault(abandoned);
            kept = IdleConnections::Take(location); // a file's connection of an earlier walk has its pages cached
            CDbConnection& conn = *kept;
            running.Attach(conn);
            ReadyForLongScan(conn);
            // a server sends a wide list a slice at a time (a narrow one at once is quicker)
            const bool wide = q.sql.startsWith(QStringLiteral("SELECT * "), Qt::CaseInsensitive);
            StopReadsWhen(conn, abandoned, wide ? CRecordsetReader::SliceRows() : 0);
            // Relaxed order is enough, as the flag only ends the loop and no other data is read on
            // the strength of it.
            auto stop = [this] { return abandoned.load(std::memory_order_relaxed); };
            if (!abandoned.load())
                StreamRows(conn, q, table, row, readOnly, readable, stop);
            running.Detach();
            StopReadsWhen(conn, NeverStop(), 0); // the job's flag goes with the job
            IdleConnections::Give(location, std::move(kept));
        } catch (...) {
            // Also reached when Take threw, before anything was attached.
            running.Detach();
            failure = std::current_exception(); // the connection is closed, not kept
        }
        // Set last and with release order: a thread that reads done as true with acquire order
        // also sees failure and whatever the row function wrote.
        done.store(true, std::memory_order_release);
    }
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }
};

CRowStreamReader::CRowStreamReader() = default;
CRowStreamReader::~CRowStreamReader()
{
    m_walks.LeaveAbandoned(); // a screen that closes waits for no walk (each uses only its job)
}

// Takes only the path from conn and copies the query, as the walk runs on a connection of its own.
// Whatever row captures by reference must outlive the walk, which can still be running after the
// reader is destroyed.
void CRowStreamReader::Start(const CDbConnection& conn, const SqlText& q, const QString& table,
                             std::function<void(const CRawRow&)> row, bool readOnly, const QStringList& readable)
{
    auto job = std::make_shared<Job>();
    job->location = conn.Path();
    job->q = q;
    job->table = table;
    job->row = std::move(row);
    job->readOnly = readOnly;
    job->readable = readable;
    m_walks.Start(std::move(job));
}

void CRowStreamReader::Take()
{
    m_walks.Take();
}

bool CRowStreamReader::IsReady() const
{
    return m_walks.IsReady();
}

void CRowStreamReader::Abandon()
{
    m_walks.Abandon();
}

#include "stock/StockQueryKeys.h"

#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/DbEngine.h"
#include "db/DbTypes.h"
#include "db/RecordsetReader.h"

#include <QDate>
#include <QTime>

#include <exception>
#include <thread>

namespace {

// Whether a stored 日期 lists its row: a date in its stored form ("yyyy-MM-dd" or
// "yyyy-MM-dd HH:mm:ss") is taken apart directly; any other text goes the way the list
// reads a date (its text as a field shows it, then IsDate).
bool ListedDate(const CDbRawValue& raw, CDbStatement& st, int col)
{
    if (raw.kind == CDbRawValue::Null)
        return false;
    if (raw.kind == CDbRawValue::Text && (raw.size == 10 || raw.size == 19)) {
        const char* s = raw.data;
        auto digits = [s](int from, int count) {
            int v = 0;
            for (int i = from; i < from + count; ++i) {
                if (s[i] < '0' || s[i] > '9')
                    return -1;
                v = v * 10 + (s[i] - '0');
            }
            return v;
        };
        if (s[4] == '-' && s[7] == '-') {
            const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
            const bool timeOk = raw.size == 10
                                || (s[10] == ' ' && s[13] == ':' && s[16] == ':'
                                    && QTime::isValid(digits(11, 2), digits(14, 2), digits(17, 2)));
            if (timeOk && y >= 0 && m >= 0 && d >= 0)
                return QDate::isValid(y, m, d);
        }
    }
    return RecordFields::IsDateText(RecordFields::TextOf(st.Value(col, adDate), adDate));
}

} // namespace

MovementKeys ReadMovementKeys(CDbConnection& conn, const QString& listSql, const QVariantList& params,
                              const std::function<bool()>& stop)
{
    // the list's own text with only the key and the date selected
    const qsizetype from = listSql.indexOf(QStringLiteral(" FROM "), 0, Qt::CaseInsensitive);
    if (from < 0)
        throw CDbException(QStringLiteral("列表的查询不对"));
    const QString sql = QStringLiteral("SELECT 序号, 日期") + listSql.mid(from);
    MovementKeys out;
    CDbStatement* st = conn.PrepareTranslated(conn.Translate(sql));
    struct Release {
        CDbConnection& conn;
        CDbStatement* st;
        ~Release() { conn.ReleaseStatement(st); }
    } release{conn, st};
    conn.BindAll(st, params);
    CDbRawValue key, date;
    qint64 n = 0;
    while (conn.Step(st)) {
        if (stop && (++n & 4095) == 0 && stop())
            throw CDbException(QStringLiteral("读取已放弃"));
        st->RawValue(1, adDate, date);
        if (!ListedDate(date, *st, 1))
            continue;
        st->RawValue(0, adInteger, key);
        out.keys.push_back(key.kind == CDbRawValue::Integer ? key.i : qint64(key.d));
    }
    return out;
}

struct CMovementKeyReader::Job {
    QString location, sql;
    QVariantList params;
    MovementKeys keys;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false};
    std::thread thread;
    // A read given up on is stopped where it runs (a server's by the server's cancel request).
    CStatementStop running;

    void Cancel() { running.Stop(); }

    void Run()
    {
        CDbConnection conn; // closes after the stop request is let go
        try {
            MeetReadBesideFault(abandoned);
            conn.Open(location);
            auto stop = [this] { return abandoned.load(std::memory_order_relaxed); };
            // a server's keys are narrow: its whole answer at once (a cursor read in slices
            // took twice as long); a file's index read whole is mapped rather than read page
            // by page into a cold cache, and its engine's own steps (a sort before the first
            // row) stop too
            running.Attach(conn);
            ReadyForLongScan(conn);
            StopReadsWhen(conn, abandoned, 0);
            if (!abandoned.load())
                keys = ReadMovementKeys(conn, sql, params, stop);
            running.Detach();
            conn.Close();
        } catch (...) {
            running.Detach();
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
    }
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }
};

CMovementKeyReader::CMovementKeyReader() = default;

CMovementKeyReader::~CMovementKeyReader()
{
    m_reads.LeaveAbandoned(); // a read given up on ends by itself: the screen closes at once
}

void CMovementKeyReader::Start(const CDbConnection& conn, const QString& listSql, const QVariantList& params)
{
    auto job = std::make_shared<Job>();
    job->location = conn.Path();
    job->sql = listSql;
    job->params = params;
    m_reads.Start(std::move(job));
}

bool CMovementKeyReader::IsReady() const
{
    return m_reads.IsReady();
}

MovementKeys CMovementKeyReader::Take()
{
    return std::move(m_reads.Take()->keys);
}

void CMovementKeyReader::Abandon()
{
    m_reads.Abandon();
}

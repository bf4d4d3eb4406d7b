#include "stock/ProductFillWorker.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <algorithm>
#include <cstring>
#include <vector>

int CProductFillWorker::s_nFirstPage = 100;
int CProductFillWorker::s_nPage = 2000;

CProductFillWorker::CProductFillWorker(const QString& location, const SqlText& query, int generation, QObject* parent)
    : QThread(parent), m_strLocation(location), m_query(query), m_nGeneration(generation)
{
    qRegisterMetaType<QVector<QStringList>>("QVector<QStringList>");
}

CProductFillWorker::~CProductFillWorker()
{
    Stop();
}

void CProductFillWorker::Stop()
{
    m_bStop.store(true);
    if (isRunning())
        wait();
}

void CProductFillWorker::run()
{
    int total = 0;
    QString error;
    try {
        CDbConnection conn;
        conn.Open(m_strLocation);
        // the first page from a query of its own, so that the list shows at once; then the
        // rest from one query read through in order (a query per page would skip the rows
        // before it again each time), handed on a page at a time
        for (int part = 0; part < 2 && !m_bStop.load(); ++part) {
            const int first = s_nFirstPage;
            const QString limit = part == 0        ? QStringLiteral(" LIMIT %1").arg(first)
                                  : conn.IsServer() ? QStringLiteral(" OFFSET %1").arg(first)
                                                    : QStringLiteral(" LIMIT -1 OFFSET %1").arg(first);
            CRecordset rs;
            rs.Open(conn, m_query.sql + limit, m_query.params, adOpenStatic);
            const int n = rs.GetFieldCount();
            QVector<int> types(n);
            for (int i = 0; i < n; ++i)
                types[i] = rs.GetField(i).type;
            const int count = rs.GetRecordCount();
            const int page = part == 0 ? first : s_nPage;
            // a number or date that repeats the one above it in its column takes its text
            std::vector<QVariant> lastValue(static_cast<size_t>(n));
            std::vector<QString> lastText(static_cast<size_t>(n));
            auto text = [&](int at, int i) -> QString {
                const QVariant v = rs.GetValueAt(at, i);
                const int id = v.typeId();
                if (v.isNull() || id == QMetaType::QString || id == QMetaType::QByteArray)
                    return theApp.FieldValueText(v, types[i]);
                QVariant& last = lastValue[size_t(i)];
                if (last.typeId() == id && !last.isNull()
                    && ((id == QMetaType::Double && std::memcmp(last.constData(), v.constData(), sizeof(double)) == 0)
                        || (id == QMetaType::LongLong && last.toLongLong() == v.toLongLong())
                        || (id == QMetaType::Int && last.toInt() == v.toInt())))
                    return lastText[size_t(i)];
                last = v;
                return lastText[size_t(i)] = theApp.FieldValueText(v, types[i]);
            };
            QVector<QStringList> rows;
            for (int at = 0; at < count && !m_bStop.load(); ++at) {
                if (rows.isEmpty())
                    rows.reserve(std::min(page, count - at));
                QStringList values;
                values.reserve(n);
                for (int i = 0; i < n; ++i)
                    values << text(at, i);
                rows << values;
                if (int(rows.size()) == page) {
                    total += page;
                    emit RowsReady(m_nGeneration, rows);
                    rows = {};
                }
            }
            if (!rows.isEmpty()) {
                total += int(rows.size());
                emit RowsReady(m_nGeneration, rows);
            }
            if (part == 0 && count < first)
                break;
        }
        conn.Close();
    } catch (const CDbException& e) {
        error = e.Description();
    }
    emit FillEnded(m_nGeneration, total, m_bStop.load(), error);
}

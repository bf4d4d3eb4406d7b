#include "stock/ProductFillWorker.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"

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
        int page = s_nFirstPage;
        for (;;) {
            if (m_bStop.load())
                break;
            CRecordset rs;
            rs.Open(conn, m_query.sql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(page).arg(total), m_query.params,
                    adOpenStatic);
            const int n = rs.GetFieldCount();
            QVector<QStringList> rows;
            rows.reserve(rs.GetRecordCount());
            for (; !rs.IsEOF(); rs.MoveNext()) {
                if (m_bStop.load())
                    break;
                QStringList values;
                values.reserve(n);
                for (int i = 0; i < n; ++i)
                    values << theApp.GetFieldText(rs, i);
                rows << values;
            }
            const int got = int(rows.size());
            if (got > 0)
                emit RowsReady(m_nGeneration, rows);
            total += got;
            if (got < page || m_bStop.load())
                break;
            page = s_nPage;
        }
        conn.Close();
    } catch (const CDbException& e) {
        error = e.Description();
    }
    emit FillEnded(m_nGeneration, total, m_bStop.load(), error);
}

#include "stock/ProductFillWorker.h"

#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/RecordsetReader.h"

int CProductFillWorker::s_nFirstPage = 100;
int CProductFillWorker::s_nPage = 5000;

CProductFillWorker::CProductFillWorker(const QString& location, const SqlText& query, int generation, QObject* parent)
    : QThread(parent), m_strLocation(location), m_query(query), m_nGeneration(generation)
{
    qRegisterMetaType<std::shared_ptr<CRecordset>>("std::shared_ptr<CRecordset>");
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

QString CProductFillWorker::Text(const CRecordset& rows, int row, int index)
{
    return RecordFields::TextOf(rows.GetValueAt(row, index), rows.GetField(index).type);
}

void CProductFillWorker::run()
{
    int total = 0;
    QString error;
    try {
        CDbConnection conn;
        conn.Open(m_strLocation);
        // a server's answer comes a slice at a time, each copied into the rows and let go;
        // a stopped fill ends at its next slice
        if (conn.IsServer())
            StopReadsWhen(conn, m_bStop, s_nPage);
        // the first page from a query of its own, so that the list shows at once; then the
        // rest from one query read through in order
        for (int part = 0; part < 2 && !m_bStop.load(); ++part) {
            const int first = s_nFirstPage;
            const QString limit = part == 0        ? QStringLiteral(" LIMIT %1").arg(first)
                                  : conn.IsServer() ? QStringLiteral(" OFFSET %1").arg(first)
                                                    : QStringLiteral(" LIMIT -1 OFFSET %1").arg(first);
            auto rs = std::make_shared<CRecordset>();
            rs->Open(conn, m_query.sql + limit, m_query.params, adOpenStatic, adLockReadOnly);
            const int count = rs->GetRecordCount();
            if (m_bStop.load())
                break;
            if (count > 0) {
                total += count;
                emit RowsReady(m_nGeneration, std::move(rs));
            }
            if (part == 0 && count < first)
                break;
        }
        conn.Close();
    } catch (const CDbException& e) {
        if (!m_bStop.load()) // a stopped server read ends with a failure of its own
            error = e.Description();
    }
    emit FillEnded(m_nGeneration, total, m_bStop.load(), error);
}

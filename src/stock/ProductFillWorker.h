#pragma once
// The background fill of the stock bill screen's product list: a worker thread with its
// own database connection reads the products in pages and hands the rows to the GUI thread
// by queued signals (the grid is touched only there). Stop() raises the stop flag and
// waits for the thread's end, so that nothing of the fill arrives after it; every batch
// carries the fill's generation, and the screen drops batches of an older fill.

#include "core/Rights.h"

#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>

class CProductFillWorker : public QThread {
    Q_OBJECT
public:
    // location: the database to open (the shared connection's Path()); query: the product
    // list ordered, without LIMIT.
    CProductFillWorker(const QString& location, const SqlText& query, int generation, QObject* parent = nullptr);
    ~CProductFillWorker() override;

    // Raises the stop flag and waits until the thread has ended.
    void Stop();
    bool StopRequested() const { return m_bStop.load(); }

    // Rows per page: the first page is small so that the list shows at once.
    static int s_nFirstPage;
    static int s_nPage;

signals:
    // Field texts by position (values[pos - 1]) of the rows read, in order.
    void RowsReady(int generation, const QVector<QStringList>& rows);
    // The fill ended: rows read in all, whether it was stopped, an error text (empty: none).
    void FillEnded(int generation, int rows, bool stopped, const QString& error);

protected:
    void run() override;

private:
    QString m_strLocation;
    SqlText m_query;
    int m_nGeneration;
    std::atomic<bool> m_bStop{false};
};

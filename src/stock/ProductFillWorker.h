#pragma once
// The background fill of the stock bill screen's product list: a worker thread with its
// own database connection reads the products and hands the rows to the GUI thread by
// queued signals (the grid is touched only there). The rows come as recordsets, one part
// after the other (a small first page, so that the list shows at once, then the rest);
// the grid reads its texts from them when it shows a row, so no text is made for a row
// nobody looks at and no row is held twice. Stop() raises the stop flag and waits for
// the thread's end, so that nothing of the fill arrives after it; every part carries the
// fill's generation, and the screen drops parts of an older fill.

#include "core/Rights.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class CRecordset;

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

    // Rows of the first part: small so that the list shows at once.
    static int s_nFirstPage;
    // Rows a server read takes at a time (only one slice of the answer is held beside the
    // rows read).
    static int s_nPage;

    // The text a grid shows for field index (from 0) of row (from 0) of a part.
    static QString Text(const CRecordset& rows, int row, int index);

signals:
    // A part of the list read (not empty): its rows follow those of the parts before it.
    // The rows stay on the worker's connection, which is gone when the fill has ended:
    // the receiver hands them to its own (CRecordset::MoveTo) before it writes through them.
    void RowsReady(int generation, std::shared_ptr<CRecordset> rows);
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

// The cost screen's product list, read beside the window.
#include "workshop/CostProductList.h"

#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "workshop/CostComposition.h"
#include "workshop/GridBinding.h"
#include "workshop/ProductSearch.h"

#include <QDir>

#include <atomic>
#include <exception>
#include <thread>
#include <QTimer>

namespace {

constexpr int kMarkColumn = 20;   // "有数据" or 备注
constexpr int kPollMs = 15;

} // namespace

// One list read in a thread of its own: the rows, and for a search the rows found.
struct CCostProductList::Job {
    QString location;
    SqlText query;
    QString find;
    std::unique_ptr<CRecordset> rs;
    QVector<int> found;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false};
    int sliceRows = 0;
    std::thread thread;

    void Run()
    {
        try {
            CDbConnection conn;
            conn.Open(location);
            ReadyForLongScan(conn); // the whole table read once: its pages mapped, not copied
            StopReadsWhen(conn, abandoned, sliceRows);
            auto read = std::make_unique<CRecordset>();
            read->Open(conn, query.sql, query.params, adOpenStatic, adLockReadOnly);
            if (!find.isEmpty())
                found = ProductSearch::Matches(*read, find);
            rs = std::move(read); // the rows outlive the reading connection
            conn.Close();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
    }
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }
    void Cancel() {} // a read stops by itself once abandoned
    // The same here, on the caller's connection (no reading beside).
    void RunHere(CDbConnection& conn)
    {
        rs = std::make_unique<CRecordset>();
        rs->Open(conn, query.sql, query.params);
        if (!find.isEmpty())
            found = ProductSearch::Matches(*rs, find);
    }
};

CCostProductList::CCostProductList(CGridBinding& binding, QObject* parent) : QObject(parent), m_binding(binding)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        Step();
        if (m_onStep)
            m_onStep();
    });
    m_binding.m_shownText = [this](int record, int col, const QString& text) {
        return col == kMarkColumn ? MarkText(record, text) : text;
    };
}

CCostProductList::~CCostProductList()
{
    m_binding.m_shownText = {};
}

void CCostProductList::SetModeFolder(const QString& folder)
{
    m_folder = folder;
}

QString CCostProductList::MarkText(int record, const QString& remark) const
{
    const CRecordset* rs = m_binding.m_pRecordset.get();
    if (!rs || m_files.isEmpty())
        return remark;
    // the product's entry: its 产品名称 (field 3) and 产品编码 (field 1)
    const QString entry = CostComposition::MakeEntry(theApp.FieldValueText(rs->GetValueAt(record, 2), rs->GetField(2).type),
                                                     theApp.FieldValueText(rs->GetValueAt(record, 0), rs->GetField(0).type));
    return m_files.contains(entry + QStringLiteral(".txt")) ? QStringLiteral("有数据") : remark;
}

void CCostProductList::List(const SqlText& query, std::function<void()> shown)
{
    Start(query, QString(), std::move(shown));
}

void CCostProductList::Find(const QString& text, std::function<void()> shown)
{
    Start(ProductSearch::Query(*theApp.m_pConnection, text), text, std::move(shown));
}

void CCostProductList::FillOpened()
{
    m_reads.Abandon();
    ReadFiles();
    m_query = m_binding.m_shown;
    m_find.clear();
    m_binding.Fill();
}

void CCostProductList::ReadFiles()
{
    m_files.clear();
    if (!m_folder.isEmpty())
        for (const QString& f : QDir(m_folder).entryList({QStringLiteral("*.txt")}, QDir::Files))
            m_files.insert(f);
}

void CCostProductList::Start(const SqlText& query, const QString& find, std::function<void()> shown)
{
    m_query = query;
    m_find = find;
    m_shown = std::move(shown);
    CDbConnection& conn = *theApp.m_pConnection;
    auto job = std::make_shared<Job>();
    job->location = conn.Path();
    job->query = query;
    job->find = find;
    job->sliceRows = CRecordsetReader::SliceRows();
    if (CRecordsetReader::CanReadBeside(conn)) {
        m_reads.Start(std::move(job)); // a list read before is given up
        m_timer->start();
        return;
    }
    m_reads.Abandon();
    job->RunHere(conn);
    Show(std::move(job));
}

void CCostProductList::Step()
{
    m_retired.reset(); // the list replaced goes in a step of its own
    if (!m_reads.IsStarted()) {
        m_timer->stop();
        return;
    }
    if (!m_reads.IsReady())
        return;
    m_timer->stop();
    try {
        Show(m_reads.Take());
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

void CCostProductList::Finish()
{
    if (!m_reads.IsStarted())
        return;
    m_timer->stop();
    Show(m_reads.Take());
}

void CCostProductList::Show(std::shared_ptr<Job> job)
{
    ReadFiles();
    job->rs->MoveTo(*theApp.m_pConnection);
    m_retired = std::move(m_binding.m_pRecordset); // freed later: the rows come first
    m_binding.Adopt(std::move(job->rs), m_query);
    if (m_find.isEmpty())
        m_binding.Fill();
    else
        m_binding.FillRecords(job->found);
    if (!m_timer->isActive())
        m_timer->start(); // the step that frees the list replaced
    if (m_shown) {
        const auto shown = std::move(m_shown);
        m_shown = {};
        shown();
    }
}

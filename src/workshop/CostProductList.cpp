// The cost screen's product list, read beside the window.
#include "workshop/CostProductList.h"

#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "workshop/CostComposition.h"
#include "workshop/ProductSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kMarkColumn = 20;   // "有数据" or 备注
constexpr int kPollMs = 15;

} // namespace

CCostProductList::CCostProductList(CRows& rows, CDbConnection& conn, QObject* parent)
    : QObject(parent), m_rows(rows), m_conn(conn)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        Step();
        if (m_onStep)
            m_onStep();
    });
    m_rows.SetShownText([this](int record, int col, const QString& text) {
        return col == kMarkColumn ? MarkText(record, text) : text;
    });
}

CCostProductList::~CCostProductList()
{
    m_rows.SetShownText({});
}

void CCostProductList::SetModeFolder(const QString& folder)
{
    m_folder = folder;
}

QString CCostProductList::MarkText(int record, const QString& remark) const
{
    const CRecordset* rs = m_rows.Recordset();
    if (!rs || m_files.isEmpty())
        return remark;
    // the product's entry: its 产品名称 (field 3) and 产品编码 (field 1)
    const QString entry = CostComposition::MakeEntry(RecordFields::TextOf(rs->GetValueAt(record, 2), rs->GetField(2).type),
                                                     RecordFields::TextOf(rs->GetValueAt(record, 0), rs->GetField(0).type));
    return m_files.contains(entry + QStringLiteral(".txt")) ? QStringLiteral("有数据") : remark;
}

void CCostProductList::List(const SqlText& query, std::function<void()> shown)
{
    Start(query, QString(), std::move(shown));
}

void CCostProductList::Find(const QString& text, std::function<void()> shown)
{
    Start(ProductSearch::Query(m_conn, text), text, std::move(shown));
}

void CCostProductList::FillOpened()
{
    m_reader.Abandon();
    ReadFiles();
    m_query = m_rows.Query();
    m_find.clear();
    m_rows.ShowAgain();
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
    CDbConnection& conn = m_conn;
    if (CRecordsetReader::CanReadBeside(conn)) {
        // the whole table read once (every read beside the window maps a file's pages); a
        // search tested in the reading thread
        CReadBesideOptions options;
        options.kept = m_kept;
        auto found = std::make_shared<QVector<int>>();
        if (!find.isEmpty())
            options.then = [found, find](CRecordset& rs) { *found = ProductSearch::Matches(rs, find); };
        m_found = std::move(found);
        m_reader.Start(conn, query.sql, query.params, std::move(options)); // a list read before is given up
        m_timer->start();
        return;
    }
    m_reader.Abandon();
    auto rs = std::make_unique<CRecordset>();
    rs->Open(conn, query.sql, query.params);
    QVector<int> found;
    if (!find.isEmpty())
        found = ProductSearch::Matches(*rs, find);
    Show(std::move(rs), found);
}

void CCostProductList::Step()
{
    m_retired.reset(); // the list replaced goes in a step of its own
    if (!m_reader.IsStarted()) {
        m_timer->stop();
        return;
    }
    if (!m_reader.IsReady())
        return;
    m_timer->stop();
    try {
        ShowRead();
    } catch (const CDbException& e) {
        if (m_onFailure)
            m_onFailure(e.Description());
    }
}

void CCostProductList::Finish()
{
    if (!m_reader.IsStarted())
        return;
    m_timer->stop();
    // on the window's thread the read is waited for with its event loop running (the windows
    // keep painting, their input is held back)
    QCoreApplication* app = QCoreApplication::instance();
    if (!m_reader.IsReady() && app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(kPollMs);
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!m_reader.IsStarted() || m_reader.IsReady())
                loop.quit();
        });
        poll.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!m_reader.IsStarted())
            return; // given up meanwhile
    }
    ShowRead();
}

bool CCostProductList::FinishThrough(const std::function<bool(const std::function<bool()>& ended)>& wait)
{
    if (!m_reader.IsStarted())
        return true;
    if (!m_reader.IsReady()) {
        m_timer->stop(); // the read is taken here, not by a step meanwhile
        if (!wait([this] { return m_reader.IsReady(); })) {
            m_timer->start();
            return false;
        }
    }
    Finish();
    return true;
}

void CCostProductList::ShowRead()
{
    std::unique_ptr<CRecordset> rs = m_reader.Take(m_conn);
    const std::shared_ptr<QVector<int>> found = std::move(m_found);
    Show(std::move(rs), found ? *found : QVector<int>());
}

void CCostProductList::Show(std::unique_ptr<CRecordset> rs, const QVector<int>& found)
{
    ReadFiles();
    // the list replaced is freed later: the rows come first
    m_retired = m_rows.Show(std::move(rs), m_query, m_find.isEmpty() ? nullptr : &found);
    if (!m_timer->isActive())
        m_timer->start(); // the step that frees the list replaced
    if (m_shown) {
        const auto shown = std::move(m_shown);
        m_shown = {};
        shown();
    }
}

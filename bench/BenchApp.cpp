#include "BenchApp.h"

#include "BenchData.h"
#include "core/VendaronApp.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace BenchApp {

void OpenWorkingCopy(const QString& cachedPath, const QString& dir)
{
    if (theApp.m_pConnection)
        theApp.m_pConnection->Close();
    theApp.m_strAppDir = theApp.m_strDataDir = dir + QLatin1Char('/');
    QFile::remove(theApp.DatabasePath());
    const QString copy = BenchData::WorkingCopy(cachedPath, dir);
    QFile::rename(copy, theApp.DatabasePath());
    theApp.OpenConnection();
}

int ReadAllRows(sqlite3_stmt* st)
{
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int cols = sqlite3_column_count(st);
        for (int c = 0; c < cols; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                benchmark::DoNotOptimize(sqlite3_column_text16(st, c));
            else
                benchmark::DoNotOptimize(sqlite3_column_double(st, c));
        }
        ++n;
    }
    return n;
}

sqlite3_stmt* Prepare(const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(theApp.m_pConnection->Handle(), theApp.m_pConnection->Translate(sql).toUtf8().constData(), -1,
                       &st, nullptr);
    return st;
}

void BindText(sqlite3_stmt* st, int index, const QString& text)
{
    sqlite3_bind_text16(st, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

int RawRows(const SqlText& q)
{
    sqlite3_stmt* st = Prepare(q.sql);
    for (int i = 0; i < q.params.size(); ++i)
        BindText(st, i + 1, q.params[i].toString());
    const int n = ReadAllRows(st);
    sqlite3_finalize(st);
    return n;
}

int Run(int argc, char** argv, const std::function<void(const CTimesReporter&)>& report,
        const std::function<void()>& cleanup)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (report)
        report(reporter);
    std::fflush(stdout);
    benchmark::Shutdown();
    if (cleanup)
        cleanup();
    if (theApp.m_pConnection)
        theApp.m_pConnection->Close(); // while the database driver is still there
    return 0;
}

} // namespace BenchApp

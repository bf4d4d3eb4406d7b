// Test entry point: an offscreen QApplication, then every GoogleTest case.
#include <clocale>
#include "support/TestEngine.h"

#include "core/MessageBox.h"
#include "core/MessageGuard.h"
#include "db/PgEngine.h"
#include "db/RecordsetReader.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// ctest runs a program in shards through GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX. GoogleTest has
// chosen the shard's tests by the time the program starts, so the variables go then: a test
// that starts this program again (one workstation of a multi-process test) must run the test
// it names, not the part of it that falls into this shard.
class ShardEnvironmentCleaner : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        qunsetenv("GTEST_TOTAL_SHARDS");
        qunsetenv("GTEST_SHARD_INDEX");
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    // Temporary homes go to memory where the machine has a writable /dev/shm (unless TMPDIR
    // says otherwise): every SQLite commit syncs its file, and on a busy disk those syncs
    // cost more than the tests' own work.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (qEnvironmentVariableIsEmpty("TMPDIR") && shm.isDir() && shm.isWritable())
        qputenv("TMPDIR", "/dev/shm");
    // --vendaron-engine=sqlite|pg (ctest passes it) chooses the engine of the fixtures.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--vendaron-engine="))
            qputenv("VENDARON_TEST_ENGINE", arg.mid(int(qstrlen("--vendaron-engine="))));
    }
#ifdef VENDARON_QUERY_PROGRAM
    if (qEnvironmentVariableIsEmpty("VENDARON_QUERY_PROGRAM"))
        qputenv("VENDARON_QUERY_PROGRAM", VENDARON_QUERY_PROGRAM);
#endif
    QApplication app(argc, argv);
    // Qt takes the C library's locale from the environment; the libraries it calls (the
    // workbook writer among them) print numbers with printf, which must keep the point.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ShardEnvironmentCleaner);
    // A message box or a question while a unit of work is open fails the test that raised it.
    SetOpenUnitHandler([](const QString& text) {
        ADD_FAILURE() << "message box inside an open unit of work: " << text.toStdString();
    });
    if (!::testing::GTEST_FLAG(list_tests))
        TestEngine::Install();
    const int rc = RUN_ALL_TESTS();
    // The reads the tests' screens left to end by themselves end before the program does, so
    // that what they hold is freed by them and not left to the program's end. A workstation a
    // test started ends as the program would, without them: that is what such a test shows.
    if (!qEnvironmentVariableIsSet("VENDARON_TEST_WORKSTATION")) {
        QDeadlineTimer guard(60000); // a hang guard
        while (ThreadsLeftRunning() > 0 && !guard.hasExpired())
            QThread::msleep(20);
    }
    TestEngine::DropAll();
    // the kept server connections (making and dropping the tests' databases) end here, before
    // the application object, not in the unordered destruction of the statics
    CPgEngine::CloseMaintenanceConnections();
    return rc;
}

// Test entry point: an offscreen QApplication, then every GoogleTest case.
#include "support/TestEngine.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // ctest passes the engine as an argument (--engine=sqlite|pg) and the source folder is
    // built in; variables already set in the environment win.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--engine=") && qgetenv("VENDARON_TEST_ENGINE").isEmpty())
            qputenv("VENDARON_TEST_ENGINE", arg.mid(9));
    }
    if (qgetenv("VENDARON_SOURCE_DIR").isEmpty())
        qputenv("VENDARON_SOURCE_DIR", VENDARON_SOURCE_DIR);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!::testing::GTEST_FLAG(list_tests))
        TestEngine::Install();
    const int rc = RUN_ALL_TESTS();
    TestEngine::DropAll();
    return rc;
}

// Test entry point: an offscreen QApplication, then every GoogleTest case.
#include "support/TestEngine.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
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

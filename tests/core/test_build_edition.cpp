// The edition is a constant of the build: a new application object carries the edition the
// build was configured for (the CMake option VENDARON_EDITION), trading or production.
#include "core/VendaronApp.h"

#include <QByteArray>
#include <gtest/gtest.h>

TEST(BuildEditionTest, ANewApplicationCarriesTheEditionOfTheBuild)
{
    const QByteArray edition(VENDARON_BUILT_EDITION);
    ASSERT_TRUE(edition == "trading" || edition == "production") << edition.constData();
    CVendaronApp app;
    EXPECT_EQ(app.m_bTradingEdition, edition == "trading" ? 1 : 0) << edition.constData();
}

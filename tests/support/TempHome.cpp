/*
 * Backs a test's folder with raw file reads and writes; the destructor's body runs while m_dir
 * still exists, so the marker files naming the databases can still be read.
 */
#include "support/TempHome.h"

#include "support/TestEngine.h"

#include <QFile>
#include <gtest/gtest.h>

CTempHome::CTempHome()
{
    EXPECT_TRUE(m_dir.isValid());
}

CTempHome::~CTempHome()
{
    TestEngine::DropDatabasesUnder(m_dir.path());
}

void CTempHome::WriteBytes(const QString& name, const QByteArray& bytes) const
{
    QFile f(File(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray CTempHome::ReadBytes(const QString& name) const
{
    QFile f(File(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

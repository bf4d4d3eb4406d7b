#pragma once
// While one of these lives, every other connection's read of a table waits (and fails after
// a short lock wait), and the application's own connection keeps reading it: the screen's
// reads beside the window are held up, its own first screens are not. A command that
// returns while it lives did not wait for a read beside the window.
//
// On a file the application's connection holds the file's exclusive lock (in the rollback
// journal's mode, where such a lock keeps other readers out); on a server it holds the
// table's lock in a transaction of its own. The application's connection must not open a
// unit of work meanwhile.
#include "db/Connection.h"
#include "db/DbEngine.h"
#include "db/DbErrors.h"

#include <QString>

class CReadsHeld {
public:
    CReadsHeld(CDbConnection& app, const QString& table, int waitMs = 8000)
        : m_app(app)
        , m_wait(DbLockWaitMs())
    {
        DbSetLockWaitMs(waitMs); // a read that waits past it fails rather than hangs
        if (app.IsServer()) {
            app.Engine()->ExecRaw(QStringLiteral("BEGIN"));
            app.Engine()->ExecRaw(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(DbQuoteName(table)));
        } else {
            app.Engine()->ExecRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
            app.Engine()->ExecRaw(QStringLiteral("BEGIN EXCLUSIVE"));
        }
    }
    ~CReadsHeld() { Release(); }
    CReadsHeld(const CReadsHeld&) = delete;
    CReadsHeld& operator=(const CReadsHeld&) = delete;

    void Release()
    {
        if (m_released)
            return;
        m_released = true;
        // (a file stays in the rollback journal's mode: the next connection opened takes it
        // back to its log)
        m_app.Engine()->ExecRaw(QStringLiteral("ROLLBACK"));
        DbSetLockWaitMs(m_wait);
    }

private:
    CDbConnection& m_app;
    int m_wait;
    bool m_released = false;
};

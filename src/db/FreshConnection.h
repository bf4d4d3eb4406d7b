#pragma once
// A brand new connection to a database, opened beside the window ahead of the one statement
// that will use it, so that the statement does not wait for the open (a server's connection
// takes about 90 ms to open, a read on an open one a millisecond). It is handed out once and
// was never used before: nothing an earlier statement left in its session (a setting, a
// temporary table, a lock) can be on it.
//
// While it waits, a connection to a file is this program's idle connection to it: whenever the
// file is released to be taken whole (IdleConnections::Release: a restore, a compaction), it is
// closed there, and whoever takes it afterwards gets nothing and opens a connection of its own.
//
//   std::shared_ptr<CFreshConnection> next = CFreshConnection::Open(conn.Path()); // any thread
//   … later, in the statement's own thread …
//   std::unique_ptr<CDbConnection> c = next->Take(); // nullptr: open one yourself
//
// Every member is safe from any thread. The last holder's release waits for an open still going.

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CDbConnection;

class CFreshConnection {
public:
    // How the connection is opened: open(conn, location); by default CDbConnection::Open.
    using Opener = std::function<void(CDbConnection&, const QString& location)>;
    // Starts opening a new connection to location (with open, when given) in a thread of its
    // own; ready, when given, runs on it there once it is open (what its statement would do first).
    static std::shared_ptr<CFreshConnection> Open(const QString& location,
                                                  std::function<void(CDbConnection&)> ready = {}, Opener open = {});
    ~CFreshConnection();
    CFreshConnection(const CFreshConnection&) = delete;
    CFreshConnection& operator=(const CFreshConnection&) = delete;

    const QString& Location() const { return m_strLocation; }
    // Waits for the open to end and hands the connection over, once. nullptr when it could not
    // be opened, the file was released meanwhile, or it was taken before.
    std::unique_ptr<CDbConnection> Take();
    // The open has ended and the connection waits to be taken.
    bool IsReady() const;
    // Waits for the open to end.
    void Wait() const;

private:
    CFreshConnection(const QString& location, std::function<void(CDbConnection&)> ready, Opener open);
    void Run();
    void Released(const QString& path);

    const QString m_strLocation;
    const std::function<void(CDbConnection&)> m_ready;
    const Opener m_open;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_opened;
    bool m_bOpening = true;
    bool m_bGone = false; // taken, or released while waiting
    std::unique_ptr<CDbConnection> m_conn;
    int m_nReleaser = 0;
    std::thread m_thread;
};

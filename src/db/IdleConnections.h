#pragma once
// Connections to a database file kept open between reads beside the window: a fresh connection
// reads every page of its read again, a kept one has them cached. Only this program's idle
// connections are kept here, and they are closed whenever the file is to be taken whole (settled,
// compacted, restored, replaced: see CSqliteEngine::SettleFile), so that an idle read connection
// of this workstation is never taken for another workstation using the set.
//
// A file replaced since a connection was kept is another file: that connection is dropped. A
// server's connections are never kept (its own cache serves every connection, and a kept one
// would hold its database open).
//
// Something else that holds an idle connection to a file (a connection opened ahead for the next
// query) registers a releaser, called with the file's path whenever the file is released, and
// closes its connection there when it is to that file. Safe from any thread.

#include <QString>

#include <functional>
#include <memory>

class CDbConnection;

namespace IdleConnections {

// A kept connection to location, or a new one opened on it (CDbException when it can't be opened).
std::unique_ptr<CDbConnection> Take(const QString& location);
// conn (idle, opened on location) kept for the next Take of the same file; a server's closed.
void Give(const QString& location, std::unique_ptr<CDbConnection> conn);
// Every idle connection to the file at path closed (by its path or the file it names), and the
// releasers told.
void Release(const QString& path);
// How many idle connections are kept (all files).
int KeptCount();

// A releaser, kept until RemoveReleaser with the returned id.
int AddReleaser(std::function<void(const QString& path)> releaser);
void RemoveReleaser(int id);

} // namespace IdleConnections

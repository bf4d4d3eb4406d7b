#pragma once
// Tests: the statements a piece of work sends on a connection while this object lives, counted
// by the engine itself (SQLite's trace of each statement run, libpq's trace of the messages that
// run a statement on the server), so that a test bounds what a command asks of the database
// rather than the time it takes on a busy machine.

#include "db/Connection.h"
#include "db/DbEngine.h"
#include "db/PgEngine.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

class CStatementsSent {
public:
    explicit CStatementsSent(CDbConnection& conn)
    {
        if (sqlite3* file = conn.Handle()) {
            m_file = file;
            sqlite3_trace_v2(file, SQLITE_TRACE_STMT, &CStatementsSent::OnStatement, this);
        } else if (auto* server = dynamic_cast<CPgEngine*>(&conn.Eng())) {
            m_server = server->Handle();
            m_trace = open_memstream(&m_buffer, &m_size);
            PQtrace(m_server, m_trace);
            PQsetTraceFlags(m_server, PQTRACE_SUPPRESS_TIMESTAMPS);
        }
    }
    ~CStatementsSent()
    {
        Stop();
        std::free(m_buffer);
    }
    CStatementsSent(const CStatementsSent&) = delete;
    CStatementsSent& operator=(const CStatementsSent&) = delete;

    // The statements sent so far.
    quint64 Count()
    {
        if (m_file)
            return m_count;
        if (!m_trace)
            return 0;
        std::fflush(m_trace);
        // the frontend's messages that run a statement: Execute (a bound statement) and Query
        // (a plain one)
        quint64 count = 0;
        for (const char* line = m_buffer; line && *line;) {
            const char* end = std::strchr(line, '\n');
            const size_t length = end ? size_t(end - line) : std::strlen(line);
            const std::string text(line, length);
            if (text.rfind("F\t", 0) == 0
                && (text.find("\tExecute\t") != std::string::npos || text.find("\tQuery\t") != std::string::npos))
                ++count;
            line = end ? end + 1 : line + length;
        }
        return count;
    }

private:
    static int OnStatement(unsigned, void* self, void*, void* sql)
    {
        // the statements a trigger runs are told with a leading "--": not the program's own
        const char* text = static_cast<const char*>(sql);
        if (!(text && text[0] == '-' && text[1] == '-'))
            ++static_cast<CStatementsSent*>(self)->m_count;
        return 0;
    }
    void Stop()
    {
        if (m_file)
            sqlite3_trace_v2(m_file, 0, nullptr, nullptr);
        if (m_trace) {
            PQuntrace(m_server);
            std::fclose(m_trace);
            m_trace = nullptr;
        }
        m_file = nullptr;
    }

    sqlite3* m_file = nullptr;
    pg_conn* m_server = nullptr;
    FILE* m_trace = nullptr;
    char* m_buffer = nullptr;
    size_t m_size = 0;
    quint64 m_count = 0;
};

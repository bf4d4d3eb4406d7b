#pragma once
// An operator's statement on a file (a query, or the administrator's statement that writes) runs in a process of its own (the program vendaron-query,
// built beside vendaron), so that 停止 and the time limit end it at once whatever its engine
// computes: the process is killed. This is what the two sides share: where the program is, how
// it is started, the statement it is given and the stream of its answer.
//
// The program reads one request from its standard input and writes frames to its standard
// output (both one local socket): each frame is its length (4 bytes), its kind (1 byte) and its
// bytes. To the program: 'O' the file to open while it waits (optional, first), 'Q' the request.
// From it: 'A' the file is open, 'C' the columns and the query's one table, 'R' a slice of rows,
// 'E' the end (done, or the failure's text). Both sides are the same build on the same machine:
// numbers go in the machine's own order.
//
// A process started ahead has the account set's file open while it waits (as a connection
// opened ahead in this process would): it is this program's idle connection to the file, ended
// whenever the file is released to be taken whole (IdleConnections::Release: a restore, a
// compaction), so that it is never counted as another workstation.
#include "db/CellStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <sys/types.h>

namespace QueryProcess {

// The program's name, beside the running program.
inline constexpr char kProgramName[] = "vendaron-query";
// The program named in the environment (a build's tests, whose programs are not beside it).
inline constexpr char kProgramVariable[] = "VENDARON_QUERY_PROGRAM";

// The program: where kProgramVariable says when it is set (even empty), else beside the
// running program; empty when that is no executable file. For the window's thread.
QString Program();
// The message of a run whose program could not be found or started.
QString NotStartedText();
// The version the query program file carries (db/ProgramVersion.h; empty: none), read once
// per file as it stands.
QString ProgramVersionOf(const QString& program);
// Why program is not this program's query program: of another version, or of none; empty
// when it carries this program's version. A run refuses a program of another version before
// it starts it, and tells this before its own message when a program of none fails.
QString OtherVersionText(const QString& program);
// Whether program carries another version than this program (one that carries none does not):
// such a program is never started, neither for a run nor ahead of one.
bool CarriesOtherVersion(const QString& program);

struct Request {
    QString location;   // the file
    QString sql;        // as typed (the classic dialect)
    QString translated; // in the engine's dialect (empty: translated there)
    QVariantList params;
    QStringList readable;
    bool readOnly = true;
    bool write = false; // it writes (the administrator's): its changed rows are told at its end
    bool orderKnown = false;
    QString storedOrder;
};
QByteArray Encode(const Request& request);
bool Decode(const QByteArray& bytes, Request* request);

struct ColumnInfo {
    QString name;
    int type = 0;
    int definedSize = 0;
};
QByteArray EncodeColumns(const QVector<ColumnInfo>& columns, const QString& table);
bool DecodeColumns(const QByteArray& bytes, QVector<ColumnInfo>* columns, QString* table);
// rows rows of a store: its count cells from first, and back (appended to cells).
QByteArray EncodeCells(const CCellStore& cells, size_t first, size_t count, int rows);
bool DecodeCells(const QByteArray& bytes, CCellStore* cells, int* rows);
// The end: failure empty when the statement ended well; changed, the rows a statement that
// writes changed.
QByteArray EncodeEnd(bool done, const QString& failure, int changed = 0);
bool DecodeEnd(const QByteArray& bytes, bool* done, QString* failure, int* changed);

// Whole frames on a socket or pipe; false when the other side is gone (or sent a frame longer
// than any a run makes).
bool WriteFrame(int fd, char kind, const QByteArray& bytes);
bool ReadFrame(int fd, char* kind, QByteArray* bytes);
// The request, as one frame.
bool WriteRequest(int fd, const QByteArray& bytes);

// Starts program with one socket for its standard input and output; returns its process and
// this side of the socket (close-on-exec), or -1 (errno set) when it could not be started.
// It dies with the thread that starts it.
pid_t Start(const QString& program, int* socket);

// A process of program started ahead (by a thread of its own that lasts as long as the
// program, so that the process is loaded, has the file at location open and waits for its
// request when a query comes): Take hands it over, or starts one now, and has the next one
// started ahead. The caller waits for the process it took, and ends it. -1 when none could be
// started.
pid_t Take(const QString& program, const QString& location, int* socket);
// Has a process of program started ahead with the file at location open, if none is (returns
// at once; location empty: none opened). A program that carries another version is not
// started, and a process waiting ahead whose program file has changed since it started ends.
void StartAhead(const QString& program, const QString& location);
// Whether StartAhead has a process of program started at all.
bool StartsAhead(const QString& program);
// A process started ahead waits with the file at location open (it has told so).
bool HoldsAhead(const QString& location);
// Kills a process taken (returns at once: it is waited for beside).
void End(pid_t pid);

} // namespace QueryProcess

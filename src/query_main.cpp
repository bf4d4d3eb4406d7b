// vendaron-query: runs one operator's query on a file for vendaron, in a process that 停止 and
// the time limit can end at once (db/QueryProcess.h). Started by vendaron alone: its request
// comes on the standard input, its answer goes to the standard output; it dies with its parent.
#include "db/QueryRun.h"

#include <QByteArray>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // the parent that started it (its pid, the one argument) must still be there: a parent
    // gone before the line above left it to another
    if (argc != 2 || QByteArray(argv[1]).toLongLong() != qint64(::getppid()))
        return 2;
    return CQueryRun::ServeOneStatement(STDIN_FILENO, STDOUT_FILENO);
}

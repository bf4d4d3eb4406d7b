#pragma once
// The id of a process of this machine that has ended: the writer of a file an earlier run
// left behind, for tests of what is cleaned up after a killed program.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

inline pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

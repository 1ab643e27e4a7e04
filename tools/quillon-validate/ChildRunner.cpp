/*
 * Runs a program as a child in its own process group, with its stdout and stderr on one pipe, and
 * collects that output until the pipe closes or a deadline passes. On timeout, or once the child
 * itself has exited, the whole group is killed, so that grandchildren holding the pipe cannot keep
 * the read loop alive. The exit code or the ending signal is then taken from waitpid.
 */
#include "ChildRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

ChildResult runChild(const std::vector<std::string>& arguments, double timeoutSeconds)
{
    ChildResult result;
    int pipeEnds[2];
    // An empty argument list or a failed pipe returns at once with started still false.
    if (arguments.empty() || pipe(pipeEnds) != 0)
        return result;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
    {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return result;
    }
    if (pid == 0)
    {
        // Own process group, so that the watchdog also reaches anything the child starts.
        setpgid(0, 0);
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // execv uses the program path as given, with no PATH search; exit code 127 marks a failed
        // exec.
        execv(argv[0], argv.data());
        _exit(127);
    }

    // Repeated in the parent, so the group exists before it can be signalled, whichever process
    // runs first.
    setpgid(pid, pid);
    // Closing the parent's write end lets read return 0 once every writer in the group has gone.
    close(pipeEnds[1]);
    result.started = true;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    char chunk[4096];
    int status = 0;
    bool reaped = false;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
        {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        pollfd fd{pipeEnds[0], POLLIN, 0};
        // Waits at most one second per round, so that a poll timeout can check whether the child
        // has exited.
        const int ready = poll(&fd, 1, (int)std::min<long long>(left.count(), 1000));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready == 0)
        {
            // A grandchild may hold the pipe open after the child itself has ended.
            if (!reaped && waitpid(pid, &status, WNOHANG) == pid)
            {
                reaped = true;
                kill(-pid, SIGKILL);
            }
            continue;
        }
        if (ready < 0)
            continue;
        const ssize_t n = read(pipeEnds[0], chunk, sizeof(chunk));
        if (n > 0)
            result.output.append(chunk, (size_t)n);
        else if (n == 0 || errno != EINTR)
            break; // every writer has closed the pipe
    }
    close(pipeEnds[0]);

    // Skipped when the child was reaped above; otherwise it waits, retrying on EINTR, and after a
    // timeout it reaps the killed child with SIGKILL as its signal.
    while (!reaped && waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);

    // Leave nothing behind that the child may have started.
    kill(-pid, SIGKILL);
    return result;
}

#pragma once

#include <string>
#include <vector>

// How a child process ended, with everything it wrote to stdout and stderr.
struct ChildResult
{
    bool started = false;
    bool timedOut = false;
    int exitCode = -1; // valid when it exited normally
    int signal = 0;    // the signal that ended it, or 0
    std::string output;
};

// Runs a program with the given arguments, its stderr merged into its stdout, and kills its
// whole process group once timeoutSeconds have passed.
ChildResult runChild(const std::vector<std::string>& arguments, double timeoutSeconds);

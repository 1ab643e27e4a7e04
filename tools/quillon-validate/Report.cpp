/*
 * Writes a child's findings to stdout as tagged lines, each flushed at once. In the parent, it
 * parses them back together with the framework's assertion and leak lines. The current step is an
 * atomic pointer because the watchdog thread reads it while the check's thread sets it.
 */
#include "Report.h"

#include <atomic>
#include <cstdio>
#include <sstream>

namespace
{
const std::string failTag = "@fail ";
const std::string noteTag = "@note ";
const std::string summaryTag = "@summary ";
// Only the first 40 failures are printed, followed by one "more failures follow" line; 100
// failures give 41 lines.
constexpr int maxPrintedFailures = 40;
// Stores only the pointer, so setStep needs strings that outlive the check, such as literals.
std::atomic<const char*> step{"starting"};

void emit(const std::string& tag, const std::string& message)
{
    std::fputs((tag + message + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool startsWith(const std::string& line, const std::string& prefix)
{
    return line.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

void Report::fail(const std::string& message)
{
    ++numFailures;
    if (numFailures <= maxPrintedFailures)
        emit(failTag, message);
    else if (numFailures == maxPrintedFailures + 1)
        emit(failTag, "more failures follow (not listed)");
}

void Report::note(const std::string& message)
{
    emit(noteTag, message);
}

void Report::summary(const std::string& message)
{
    emit(summaryTag, message);
}

void setStep(const char* newStep)
{
    step.store(newStep);
}

const char* currentStep()
{
    return step.load();
}

ChildFindings readFindings(const std::string& output)
{
    ChildFindings findings;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        // Lines are matched by tag prefix, and if a summary repeats, the last one wins.
        if (startsWith(line, failTag))
            findings.failures.push_back(line.substr(failTag.size()));
        else if (startsWith(line, noteTag))
            findings.notes.push_back(line.substr(noteTag.size()));
        else if (startsWith(line, summaryTag))
            findings.summary = line.substr(summaryTag.size());
        else if (line.find("JUCE Assertion failure") != std::string::npos ||
                 line.find("Leaked objects detected") != std::string::npos)
            findings.frameworkComplaints.push_back(line);
    }
    return findings;
}

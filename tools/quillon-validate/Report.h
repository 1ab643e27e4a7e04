#pragma once

#include <string>
#include <vector>

// What a check tells its parent: one tagged line per finding, written at once so that a later
// crash cannot swallow it.
class Report
{
public:
    void fail(const std::string& message);
    void note(const std::string& message);
    void summary(const std::string& message);

    bool failed() const { return numFailures > 0; }

private:
    int numFailures = 0;
};

// What the running check is doing, for the watchdog's message when it hangs.
void setStep(const char* step);
const char* currentStep();

// The parent's reading of a child's output.
struct ChildFindings
{
    std::vector<std::string> failures;
    std::vector<std::string> notes;
    std::string summary;
    std::vector<std::string> frameworkComplaints; // assertion failures and leak reports
};

ChildFindings readFindings(const std::string& output);

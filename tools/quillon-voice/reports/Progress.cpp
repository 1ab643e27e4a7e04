/*
 * Draws the progress line from a background thread that runs from construction until the
 * destructor sets stopping under the mutex, wakes it, joins it and clears the status.
 */
#include "reports/Progress.h"
#include "files/LibraryMessages.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

bool ProgressDisplay::available()
{
    return ::isatty(libraryMessages::terminal()) == 1;
}

// thread is the last member declared, so run() starts only after console, files, text and startMs
// hold their values.
ProgressDisplay::ProgressDisplay(Console& c, const std::deque<FileProgress>& f, const juce::StringArray& n)
    : console(c), files(f), text(n), startMs(juce::Time::getMillisecondCounterHiRes()),
      thread([this] { run(); })
{
}

ProgressDisplay::~ProgressDisplay()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
    console.clearStatus();
}

void ProgressDisplay::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    // wait_for returns true only once stopping is set; each 200 ms timeout instead redraws at the
    // terminal's current width, or 80 columns when it cannot be read.
    while (!wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping; }))
        console.status(
            text.next(files, (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0, terminalWidth()));
}

int ProgressDisplay::terminalWidth()
{
    winsize size{};
    if (::ioctl(libraryMessages::terminal(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

#include "reports/Progress.h"
#include "files/LibraryMessages.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

bool ProgressDisplay::available()
{
    return ::isatty(libraryMessages::terminal()) == 1;
}

ProgressDisplay::ProgressDisplay(Console& c, const std::deque<FileProgress>& f, const juce::StringArray& n)
    : console(c), files(f), names(n), startMs(juce::Time::getMillisecondCounterHiRes()),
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
    while (!wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping; }))
        console.status(line((juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0));
}

juce::String ProgressDisplay::line(double elapsed) const
{
    int finished = 0;
    double secondsDone = 0.0; // of work, weighted by each file's duration
    double secondsInAll = 0.0;
    juce::StringArray running;
    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto& file = files[i];
        const int stage = file.stage.load();
        const double rate = file.sampleRate.load();
        const auto done = file.done.load();
        const auto total = file.total.load();
        if (rate > 0.0)
        {
            secondsDone += (double)(stage == 2 ? std::max(done, total) : done) / rate;
            secondsInAll += (double)std::max(done, total) / rate;
        }
        if (stage == 2)
            ++finished;
        else if (stage == 1)
            running.add(juce::File::createFileWithoutCheckingPath(names[(int)i]).getFileName() +
                        (total > 0 ? " " + juce::String((int)(100 * done / total)) + "%" : juce::String()));
    }

    juce::String text = "[" + juce::String(finished) + "/" + juce::String((int)files.size()) + " files] ";
    const double fraction = secondsInAll > 0.0 ? secondsDone / secondsInAll : 0.0;
    const int barWidth = 20;
    const int filled = juce::jlimit(0, barWidth, juce::roundToInt(fraction * barWidth));
    text << juce::String::repeatedString(juce::CharPointer_UTF8("\xe2\x96\x88"), filled)
         << juce::String::repeatedString(juce::CharPointer_UTF8("\xe2\x96\x91"), barWidth - filled) << " ";
    if (elapsed > 0.2)
        text << juce::String(juce::roundToInt(secondsDone / elapsed)) << "x real time  ";
    if (elapsed > 1.0 && fraction > 0.01 && fraction < 1.0)
    {
        const int eta = juce::roundToInt(elapsed * (1.0 - fraction) / fraction);
        text << "ETA " << juce::String(eta / 60) << ":" << juce::String(eta % 60).paddedLeft('0', 2) << "  ";
    }
    text << running.joinIntoString("  ");

    // Keep to one line of the terminal.
    winsize size{};
    int width = 80;
    if (::ioctl(libraryMessages::terminal(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        width = size.ws_col;
    if (text.length() > width - 1)
        text = text.substring(0, width - 2) + juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6"));
    return text;
}

/*
 * Moves standard error onto a non-blocking pipe once, keeping a duplicate of the real descriptor,
 * and later drains the pipe into whole lines. All three functions share one mutex-guarded state,
 * so capture, terminal and take may be called from any thread. take() keeps an unfinished last
 * line until its newline arrives in a later drain.
 */
#include "files/LibraryMessages.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace
{
struct Capture
{
    std::mutex mutex;
    int terminal = STDERR_FILENO;
    int readEnd = -1;
    juce::String partialLine;
};

Capture& state()
{
    static Capture capture;
    return capture;
}
} // namespace

namespace libraryMessages
{
void capture()
{
    auto& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.readEnd >= 0)
        return;
    int ends[2];
    // Both ends non-blocking: a library that fills the pipe loses its message rather than waits.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The saved copy gets a descriptor of 3 or above, so it never lands on 0 to 2, and it is
    // close-on-exec like the pipe.
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0 || ::dup2(ends[1], STDERR_FILENO) < 0)
    {
        if (saved >= 0)
            ::close(saved);
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    ::close(ends[1]);
    s.terminal = saved;
    s.readEnd = ends[0];
}

int terminal()
{
    auto& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.terminal;
}

juce::StringArray take()
{
    auto& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.readEnd < 0)
        return {};
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read(s.readEnd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file, or EAGAIN once the non-blocking pipe is empty, ends the drain.
        if (got <= 0)
            break;
        s.partialLine += juce::String::fromUTF8(buffer, (int)got);
    }
    juce::StringArray lines;
    lines.addLines(s.partialLine.upToLastOccurrenceOf("\n", false, false));
    s.partialLine = s.partialLine.fromLastOccurrenceOf("\n", false, false);
    lines.trim();
    lines.removeEmptyStrings();
    // Case-sensitive; a warning repeated within one drain is reported once.
    lines.removeDuplicates(false);
    juce::StringArray messages;
    for (const auto& line : lines)
        messages.add("a library said: " + line);
    return messages;
}
} // namespace libraryMessages

/*
 * Keeps reports, errors and the progress line apart on the terminal under one mutex. out and error
 * first erase a shown status line. status redraws the line in place, without a newline. The first
 * failed write of a report is kept, and all later reports are dropped. A broken pipe is raised as
 * SIGPIPE through interrupt.
 */
#include "reports/Console.h"
#include "files/Descriptors.h"
#include "files/Interrupts.h"
#include "files/LibraryMessages.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
// Standard error as the user sees it; short writes and failures there cannot be reported anywhere.
void toTerminal(const juce::String& text)
{
    writeFully(libraryMessages::terminal(), text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

void Console::clearLocked()
{
    if (statusShown)
    {
        // Carriage return, then the ANSI erase-to-end-of-line sequence, blanks the status line in
        // place.
        toTerminal("\r\x1b[K");
        statusShown = false;
    }
}

void Console::out(const juce::String& text)
{
    const std::lock_guard<std::mutex> lock(mutex);
    clearLocked();
    // After one failure nothing more is written, so the errno kept is always the first.
    if (stdoutError != 0)
        return;
    stdoutError = writeFully(reportDescriptor, text.toRawUTF8(), text.getNumBytesAsUTF8(), &interrupted());
    if (stdoutError == EPIPE)
        interrupt(SIGPIPE);
}

void Console::reportToStandardError()
{
    const std::lock_guard<std::mutex> lock(mutex);
    reportDescriptor = libraryMessages::terminal();
}

int Console::outputError() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return stdoutError;
}

void Console::error(const juce::String& text)
{
    const std::lock_guard<std::mutex> lock(mutex);
    clearLocked();
    toTerminal("quillon-voice: " + text + "\n");
}

void Console::status(const juce::String& line)
{
    const std::lock_guard<std::mutex> lock(mutex);
    // With no newline, the next status overwrites this one; statusShown lets out and error erase
    // it first.
    toTerminal("\r" + line + "\x1b[K");
    statusShown = true;
}

void Console::clearStatus()
{
    const std::lock_guard<std::mutex> lock(mutex);
    clearLocked();
}

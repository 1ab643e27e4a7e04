#include "reports/Console.h"
#include "files/Descriptors.h"
#include "files/Interrupts.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

void Console::clearLocked()
{
    if (statusShown)
    {
        std::fputs("\r\x1b[K", stderr);
        statusShown = false;
    }
}

void Console::out(const juce::String& text)
{
    const std::lock_guard<std::mutex> lock(mutex);
    clearLocked();
    std::fflush(stderr);
    if (stdoutError != 0)
        return;
    stdoutError = writeFully(reportDescriptor, text.toRawUTF8(), text.getNumBytesAsUTF8(), &interrupted());
    if (stdoutError == EPIPE)
        interrupt(SIGPIPE);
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
    std::fputs(("quillon-voice: " + text + "\n").toRawUTF8(), stderr);
    std::fflush(stderr);
}

void Console::status(const juce::String& line)
{
    const std::lock_guard<std::mutex> lock(mutex);
    std::fputs(("\r" + line + "\x1b[K").toRawUTF8(), stderr);
    std::fflush(stderr);
    statusShown = true;
}

void Console::clearStatus()
{
    const std::lock_guard<std::mutex> lock(mutex);
    clearLocked();
    std::fflush(stderr);
}

/*
 * Reads a named file or standard input to its end in 64 KiB chunks, retrying reads cut short by
 * signals and closing only a descriptor it opened itself.
 */
#include "files/ReadWhole.h"
#include "files/Failure.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

juce::MemoryBlock readWhole(const juce::String& name, const juce::String& what)
{
    const bool fromStdin = name == "-";
    // A relative name is resolved against the working directory; an absolute one stays as it is.
    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile(name).getFullPathName();
    const int fd = fromStdin ? STDIN_FILENO : ::open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure("cannot read " + what + ": " + describeErrno(errno));
    juce::MemoryBlock content;
    char chunk[65536];
    int error = 0;
    for (;;)
    {
        const auto n = ::read(fd, chunk, sizeof(chunk));
        if (n > 0)
            content.append(chunk, (size_t)n);
        else if (n == 0 || errno != EINTR)
        {
            // End of file leaves error at zero, so only a real read failure throws below.
            error = n < 0 ? errno : 0;
            break;
        }
    }
    if (!fromStdin)
        ::close(fd);
    if (error != 0)
        throw Failure("cannot read " + what + ": " + describeErrno(error));
    return content;
}

/*
 * Lets a reader that needs its own descriptor read a stream whose first bytes were already
 * consumed. A thread sends the saved head into one end of a socket pair, then copies the source
 * after it until the source ends, a send fails or the stop pipe wakes it. The destructor stops the
 * thread by closing the stop pipe's write end and the reader's socket, then joins it before
 * closing the rest.
 */
#include "audio/StreamFeeder.h"
#include "files/Failure.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Sends all of `size` bytes; false once the reader has gone.
bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        // MSG_NOSIGNAL makes a send to a closed reader return an error instead of raising SIGPIPE.
        const auto sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= (size_t)sent;
    }
    return true;
}
} // namespace

StreamFeeder::StreamFeeder(juce::MemoryBlock head, int sourceDescriptor, bool owns)
    : source(sourceDescriptor), ownsSource(owns)
{
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0 ||
        ::pipe2(stopPipe, O_CLOEXEC) != 0)
        throw Failure(juce::String("cannot read standard input: ") + describeErrno(errno));
    readEnd = sockets[0];
    writeEnd = sockets[1];
    // The head is moved into the thread, which owns it from then on.
    thread = std::thread([this, h = std::move(head)]() mutable { run(std::move(h)); });
}

StreamFeeder::~StreamFeeder()
{
    ::close(stopPipe[1]); // wakes the thread
    ::close(readEnd);     // a send in progress fails
    thread.join();
    ::close(stopPipe[0]);
    if (ownsSource)
        ::close(source);
}

void StreamFeeder::run(juce::MemoryBlock head)
{
    if (sendAll(writeEnd, static_cast<const char*>(head.getData()), head.getSize()))
    {
        char chunk[1 << 16];
        pollfd watched[2] = {{source, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        for (;;)
        {
            if (::poll(watched, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            // Any event on the stop pipe, which the destructor's close turns into end of file,
            // ends the copy before another read.
            if (watched[1].revents != 0)
                break;
            const auto got = ::read(source, chunk, sizeof(chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                error = errno;
            // End of the source, a read error and a departed reader all end the loop the same way;
            // only a read error sets `error`.
            if (got <= 0 || !sendAll(writeEnd, chunk, (size_t)got))
                break;
        }
    }
    ::close(writeEnd); // the reader sees the end
}

/*
 * Loops over the system calls until a whole transfer is done, and copies one descriptor to another
 * in 64 KiB pieces.
 */
#include "files/Descriptors.h"

#include <cerrno>
#include <unistd.h>

int writeFully(int fd, const void* data, size_t size, const std::atomic<bool>* stop)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const auto written = ::write(fd, bytes, size);
        if (written < 0)
        {
            // An interrupted write is retried unless stop has been set, when EINTR is returned.
            if (errno == EINTR && (stop == nullptr || !stop->load()))
                continue;
            return errno;
        }
        if (written == 0)
            return EIO; // a write that takes nothing would never finish
        bytes += written;
        size -= (size_t)written;
    }
    return 0;
}

int readFully(int fd, void* data, size_t size, size_t& got)
{
    got = 0;
    while (got < size)
    {
        const auto n = ::read(fd, static_cast<char*>(data) + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // End of file is success, with got below size.
        if (n == 0)
            break;
        got += (size_t)n;
    }
    return 0;
}

CopyResult copyRest(int from, int to)
{
    char chunk[1 << 16];
    for (;;)
    {
        size_t got = 0;
        if (const int error = readFully(from, chunk, sizeof(chunk), got))
            return {error, 0};
        // A short read only means the end is near; the next read bringing nothing ends the copy
        // with both errors zero.
        if (got == 0)
            return {};
        if (const int error = writeFully(to, chunk, got))
            return {0, error};
    }
}

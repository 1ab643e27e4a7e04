#include "files/CheckedOutputStream.h"
#include "files/Descriptors.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

CheckedOutputStream::CheckedOutputStream(int descriptor, std::shared_ptr<WriteStatus> writeStatus)
    : fd(descriptor), status(std::move(writeStatus)), buffer(bufferSize)
{
}

CheckedOutputStream::~CheckedOutputStream()
{
    close();
}

void CheckedOutputStream::close()
{
    if (fd < 0)
        return;
    flush();
    if (status->error == 0 && ::fsync(fd) != 0)
        status->record(errno);
    // Linux frees the descriptor even when close reports EINTR, so it is never closed twice.
    if (::close(fd) != 0 && errno != EINTR)
        status->record(errno);
    fd = -1;
    status->closed = true;
}

bool CheckedOutputStream::writeDirect(const void* data, size_t size)
{
    if (status->error != 0)
        return false;
    if (const int error = writeFully(fd, data, size))
    {
        status->record(error);
        return false;
    }
    filePosition += (juce::int64)size;
    return true;
}

void CheckedOutputStream::flush()
{
    if (buffered > 0)
        writeDirect(buffer.get(), buffered);
    buffered = 0; // after a failure the data is lost either way; the status says so
}

bool CheckedOutputStream::setPosition(juce::int64 newPosition)
{
    flush();
    // Seeks still work after a failed write, so a writer rewriting its header on close goes on
    // quietly; its writes are dropped.
    if (::lseek(fd, (off_t)newPosition, SEEK_SET) < 0)
    {
        status->record(errno);
        return false;
    }
    filePosition = newPosition;
    return true;
}

bool CheckedOutputStream::write(const void* data, size_t size)
{
    if (status->error != 0)
        return false;
    if (buffered + size > bufferSize)
    {
        flush();
        if (size >= bufferSize)
            return writeDirect(data, size);
        if (status->error != 0)
            return false;
    }
    std::memcpy(buffer.get() + buffered, data, size);
    buffered += size;
    return true;
}

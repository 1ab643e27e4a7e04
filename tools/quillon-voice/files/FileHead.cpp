/*
 * Reads the first bytes of a file, and rewrites them in place with a head of another length,
 * shifting the rest of the file to fit. A local descriptor wrapper opens the file, turns every
 * failed call into a Failure naming the file, repeats partial and interrupted positioned reads and
 * writes, and closes after an fsync.
 */
#include "files/FileHead.h"
#include "files/Failure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr juce::int64 chunkBytes = 1 << 20;

class Descriptor
{
public:
    Descriptor(const juce::File& file, int flags)
        : name(file.getFullPathName()), fd(::open(name.toRawUTF8(), flags | O_CLOEXEC))
    {
        if (fd < 0)
            fail("cannot open", errno);
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    juce::int64 length() const
    {
        struct stat info
        {
        };
        if (::fstat(fd, &info) != 0)
            fail("cannot read", errno);
        return info.st_size;
    }

    void readAt(juce::int64 offset, char* data, size_t size) const
    {
        transfer("cannot read", size,
                 [&](size_t done)
                 { return ::pread(fd, data + done, size - done, (off_t)(offset + (juce::int64)done)); });
    }

    void writeAt(juce::int64 offset, const char* data, size_t size) const
    {
        transfer("cannot write", size,
                 [&](size_t done)
                 { return ::pwrite(fd, data + done, size - done, (off_t)(offset + (juce::int64)done)); });
    }

    // Moves [from, end) to start at `to`, back to front when it moves towards the end.
    void move(juce::int64 from, juce::int64 end, juce::int64 to) const
    {
        // At most 1 MiB, and at least one byte so the buffer is never empty.
        std::vector<char> chunk((size_t)std::min(chunkBytes, std::max<juce::int64>(end - from, 1)));
        const juce::int64 total = end - from;
        for (juce::int64 done = 0; done < total;)
        {
            const auto size = std::min<juce::int64>((juce::int64)chunk.size(), total - done);
            // Moving towards the end, chunks go from the back so no source byte is overwritten
            // before it is read: 3 MiB moved on by 100 bytes starts with its last MiB.
            const auto offset = to > from ? total - done - size : done;
            readAt(from + offset, chunk.data(), (size_t)size);
            writeAt(to + offset, chunk.data(), (size_t)size);
            done += size;
        }
    }

    void truncate(juce::int64 length) const
    {
        if (::ftruncate(fd, (off_t)length) != 0)
            fail("cannot write", errno);
    }

    void close()
    {
        const int result = ::fsync(fd) == 0 ? ::close(fd) : -1;
        // errno is kept before the cleanup close can change it.
        const int error = errno;
        if (result != 0)
            ::close(fd);
        fd = -1;
        if (result != 0)
            fail("cannot write", error);
    }

private:
    // Repeats `call` (given the bytes done so far) past short and interrupted transfers.
    template <typename Call> void transfer(const char* what, size_t size, Call call) const
    {
        for (size_t done = 0; done < size;)
        {
            const auto n = call(done);
            if (n < 0 && errno == EINTR)
                continue;
            // A transfer of zero bytes would never finish, so it fails with EIO.
            if (n <= 0)
                fail(what, n < 0 ? errno : EIO);
            done += (size_t)n;
        }
    }

    [[noreturn]] void fail(const char* what, int error) const
    {
        throw Failure(juce::String(what) + " " + name + ": " + describeErrno(error));
    }

    juce::String name;
    int fd;
};
} // namespace

juce::MemoryBlock readFileHead(const juce::File& file, size_t maxBytes)
{
    const Descriptor in(file, O_RDONLY);
    // A 100-byte file read with maxBytes 4096 gives 100 bytes.
    juce::MemoryBlock head(std::min(maxBytes, (size_t)in.length()));
    in.readAt(0, static_cast<char*>(head.getData()), head.getSize());
    return head;
}

void replaceFileHead(const juce::File& file, juce::int64 oldLength, const juce::MemoryBlock& head)
{
    Descriptor out(file, O_RDWR);
    const auto length = out.length();
    const auto newLength = (juce::int64)head.getSize();
    // The body after the old head moves to start where the new head ends: a 44-byte head replaced
    // by 80 bytes in a 1044-byte file moves bytes 44 to 1044 to 80, growing the file to 1080.
    if (newLength != oldLength)
        out.move(oldLength, length, newLength);
    // A shorter head leaves the old tail behind the moved body; with a 36-byte head the same file
    // is cut to 1036.
    if (newLength < oldLength)
        out.truncate(length - oldLength + newLength);
    out.writeAt(0, static_cast<const char*>(head.getData()), head.getSize());
    out.close();
}

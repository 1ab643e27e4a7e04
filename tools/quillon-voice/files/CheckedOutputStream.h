#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// The first failure among a file's writes, kept apart from its stream so that it can still be read
// after the stream's owner (an audio writer) has deleted it.
struct WriteStatus
{
    int error = 0; // errno of the first failed write, seek, sync or close; 0 while all went well
    bool closed = false;

    void record(int errnoValue) noexcept
    {
        if (error == 0)
            error = errnoValue;
    }
};

// A buffered output stream over a file descriptor that it owns. It records the first failure of
// any write, seek, sync or close in the status and drops every write after it; no failure goes
// unrecorded, whether or not the caller looks at the results.
class CheckedOutputStream : public juce::OutputStream
{
public:
    CheckedOutputStream(int descriptor, std::shared_ptr<WriteStatus> writeStatus);
    ~CheckedOutputStream() override; // close()

    // Writes out the buffer, syncs the data to disk and closes the descriptor.
    void close();

    void flush() override;
    juce::int64 getPosition() override { return filePosition + (juce::int64)buffered; }
    bool setPosition(juce::int64 newPosition) override;
    bool write(const void* data, size_t size) override;

private:
    bool writeDirect(const void* data, size_t size);

    int fd;
    std::shared_ptr<WriteStatus> status;
    juce::HeapBlock<char> buffer;
    size_t buffered = 0;
    juce::int64 filePosition = 0; // where the buffer's first byte goes

    static constexpr size_t bufferSize = 1 << 16;
};

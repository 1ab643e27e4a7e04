#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

// Hands a stream that has been partly read (its first bytes, then the rest from a descriptor) to a
// reader that wants a descriptor of its own: a socket fed by a thread. Stopping early is safe.
class StreamFeeder
{
public:
    // Owns `source` when `ownsSource`. Throws Failure when the socket cannot be made.
    StreamFeeder(juce::MemoryBlock head, int source, bool ownsSource);
    ~StreamFeeder();

    StreamFeeder(const StreamFeeder&) = delete;
    StreamFeeder& operator=(const StreamFeeder&) = delete;

    int descriptor() const { return readEnd; }
    int readError() const { return error.load(); } // errno of a failed read of the source, or 0

private:
    void run(juce::MemoryBlock head);

    int source;
    bool ownsSource;
    int readEnd = -1;
    int writeEnd = -1;
    int stopPipe[2] = {-1, -1};
    std::atomic<int> error{0};
    std::thread thread;
};

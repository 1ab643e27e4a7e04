#pragma once

#include <atomic>
#include <cstddef>

// Whole transfers through file descriptors, past short reads and writes and interrupted calls.

// Writes all of `size` bytes. Returns 0, or the errno of the failure; an interrupted call is not
// retried once `stop` is set.
int writeFully(int fd, const void* data, size_t size, const std::atomic<bool>* stop = nullptr);

// Reads until `size` bytes or the end; `got` tells how many came. Returns 0, or the errno of the
// failure.
int readFully(int fd, void* data, size_t size, size_t& got);

// The rest of `from` written to `to`: the errno of a failed read or write, or 0 for both.
struct CopyResult
{
    int readError = 0;
    int writeError = 0;
};
CopyResult copyRest(int from, int to);

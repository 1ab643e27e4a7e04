#pragma once

#include <atomic>

// The allocation and lock functions of a test binary that links CallCounters.cpp count the calls
// made on a thread while its `insideCallback` is set (replacing them needs a binary of its own).
namespace callCounters
{
extern thread_local bool insideCallback;
extern std::atomic<int> allocations;
extern std::atomic<int> locks;
} // namespace callCounters

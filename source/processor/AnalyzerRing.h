#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The last 8192 mono samples of a signal, written by the audio thread and read by the window.
// Slots and the write index are exchanged whole; the index is published once per block.
struct AnalyzerRing
{
    static constexpr int size = 8192;
    static constexpr int mask = size - 1;

    std::array<std::atomic<float>, size> data{};
    std::atomic<int> writeIndex{0};

    // Writes numSamples values of sampleAt(i) and publishes the new index.
    template <typename SampleAt> void push(int numSamples, SampleAt&& sampleAt) noexcept
    {
        int index = writeIndex.load(std::memory_order_relaxed);
        for (int i = 0; i < numSamples; ++i)
        {
            data[(size_t)index].store(sampleAt(i), std::memory_order_relaxed);
            index = (index + 1) & mask;
        }
        writeIndex.store(index, std::memory_order_release);
    }
};

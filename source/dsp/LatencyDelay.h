#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>

// A fixed delay of `length` samples on up to two channels, for the paths that bypass the voice
// chain but must keep the latency that the chain reports.
template <int length> class LatencyDelay
{
public:
    static_assert((length & (length - 1)) == 0, "length must be a power of two");

    void clear() noexcept
    {
        for (auto& line : lines)
            line.fill(0.0f);
        position = 0;
    }

    // Delays the first min(2, channels) channels in place.
    void process(juce::AudioBuffer<float>& buffer) noexcept
    {
        forEachRun(buffer,
                   [&](int c, int offset, float* line, int count)
                   {
                       float* samples = buffer.getWritePointer(c, offset);
                       std::swap_ranges(samples, samples + count, line);
                   });
    }

    // The last `length` samples of a channel, oldest first.
    void copyRecent(int channel, float* destination) const noexcept
    {
        const auto& line = lines[(size_t)channel];
        const auto split = line.begin() + position;
        std::copy(line.begin(), split, std::copy(split, line.end(), destination));
    }

    // Feeds the line without changing the buffer, so a later switch to the delayed path
    // continues seamlessly.
    void write(const juce::AudioBuffer<float>& buffer) noexcept
    {
        forEachRun(buffer,
                   [&](int c, int offset, float* line, int count)
                   {
                       const float* samples = buffer.getReadPointer(c, offset);
                       std::copy(samples, samples + count, line);
                   });
    }

private:
    // Calls action(channel, offset, line, count) for each contiguous run of the line that the
    // buffer's samples meet, then advances the position.
    template <typename Action>
    void forEachRun(const juce::AudioBuffer<float>& buffer, Action&& action) noexcept
    {
        const int numChannels = std::min(buffer.getNumChannels(), (int)lines.size());
        const int numSamples = buffer.getNumSamples();
        for (int c = 0; c < numChannels; ++c)
            for (int offset = 0, p = position; offset < numSamples;)
            {
                const int count = std::min(numSamples - offset, length - p);
                action(c, offset, lines[(size_t)c].data() + p, count);
                offset += count;
                p = (p + count) & (length - 1);
            }
        position = (position + numSamples) & (length - 1);
    }

    std::array<std::array<float, static_cast<size_t>(length)>, 2> lines{};
    int position = 0;
};

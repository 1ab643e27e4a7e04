#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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
        const int numChannels = std::min(buffer.getNumChannels(), (int)lines.size());
        const int numSamples = buffer.getNumSamples();
        for (int c = 0; c < numChannels; ++c)
        {
            auto& line = lines[(size_t)c];
            float* samples = buffer.getWritePointer(c);
            int p = position;
            for (int i = 0; i < numSamples; ++i)
            {
                std::swap(samples[i], line[(size_t)p]);
                p = (p + 1) & (length - 1);
            }
        }
        position = (position + numSamples) & (length - 1);
    }

    // Feeds the line without changing the buffer, so a later switch to the delayed path
    // continues seamlessly.
    void write(const juce::AudioBuffer<float>& buffer) noexcept
    {
        const int numChannels = std::min(buffer.getNumChannels(), (int)lines.size());
        const int numSamples = buffer.getNumSamples();
        for (int c = 0; c < numChannels; ++c)
        {
            auto& line = lines[(size_t)c];
            const float* samples = buffer.getReadPointer(c);
            int p = position;
            for (int i = 0; i < numSamples; ++i)
            {
                line[(size_t)p] = samples[i];
                p = (p + 1) & (length - 1);
            }
        }
        position = (position + numSamples) & (length - 1);
    }

private:
    std::array<std::array<float, static_cast<size_t>(length)>, 2> lines{};
    int position = 0;
};

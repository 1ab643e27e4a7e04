#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// After a pause in processing, fades the output from the dry input it held back (what the pause
// itself played) into the processed signal over `length` samples, so the resume makes no step.
template <int length, size_t maxChannels> class ResumeFade
{
public:
    // Where a channel's dry samples go before start(): the `length` samples that the next output
    // samples replace, oldest first.
    float* dry(size_t channel) noexcept { return held[channel].data(); }

    // Starts a fade from the dry samples filled in.
    void start() noexcept { position = 0; }

    void stop() noexcept { position = length; }

    // Mixes the held dry samples into the start of the processed block.
    void apply(juce::AudioBuffer<float>& buffer) noexcept
    {
        const int count = std::min(buffer.getNumSamples(), length - position);
        if (count <= 0)
            return;
        const int channels = std::min(buffer.getNumChannels(), (int)maxChannels);
        for (int c = 0; c < channels; ++c)
        {
            float* out = buffer.getWritePointer(c);
            const float* dry = held[(size_t)c].data() + position;
            for (int i = 0; i < count; ++i)
            {
                const float wet = rampAt(position + i);
                out[i] = dry[i] + (out[i] - dry[i]) * wet;
            }
        }
        position += count;
    }

private:
    // Raised cosine from 0 to 1.
    static float rampAt(int index) noexcept
    {
        return 0.5f - 0.5f * std::cos(juce::MathConstants<float>::pi * ((float)index + 0.5f) / (float)length);
    }

    std::array<std::array<float, (size_t)length>, maxChannels> held{};
    int position = length;
};

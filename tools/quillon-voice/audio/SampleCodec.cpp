/*
 * Moves samples between the processor's per-channel float buffers and interleaved frames, where
 * frame i of channel c sits at index i * channels + c. The fixed-point pair scales by 0x7fffffff,
 * and the float pair copies values as they are. Each function touches numFrames frames from
 * `start` in the buffer, while the interleaved side always begins at index 0.
 */
#include "audio/SampleCodec.h"

#include <cmath>
#include <limits>

namespace sampleCodec
{
void fixedToFloat(const std::int32_t* interleaved, juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    // With full scale at 0x7fffffff, INT32_MAX maps to 1.0 and INT32_MIN to about -1.0.
    constexpr float scale = 1.0f / static_cast<float>(0x7fffffff);
    const int channels = buffer.getNumChannels();
    for (int c = 0; c < channels; ++c)
    {
        float* dest = buffer.getWritePointer(c, start);
        for (int i = 0; i < numFrames; ++i)
            dest[i] = (float)interleaved[(size_t)(i * channels + c)] * scale;
    }
}

void floatToFixed(const juce::AudioBuffer<float>& buffer, int start, int numFrames,
                  std::vector<std::int32_t>& interleaved)
{
    const int channels = buffer.getNumChannels();
    interleaved.resize((size_t)(numFrames * channels));
    for (int c = 0; c < channels; ++c)
    {
        const float* source = buffer.getReadPointer(c, start);
        for (int i = 0; i < numFrames; ++i)
        {
            // The product with INT32_MAX is taken in double so it keeps its precision before
            // rounding; for example, 0.5 gives 1073741823.5, rounded to 1073741824.
            const double sample = source[i];
            std::int32_t value = 0;
            // Samples at or beyond ±1.0 are held at the integer limits rather than wrapped, and
            // NaN stays 0.
            if (sample <= -1.0)
                value = std::numeric_limits<std::int32_t>::min();
            else if (sample >= 1.0)
                value = std::numeric_limits<std::int32_t>::max();
            else if (!std::isnan(sample))
                value = juce::roundToInt(std::numeric_limits<std::int32_t>::max() * sample);
            interleaved[(size_t)(i * channels + c)] = value;
        }
    }
}

void interleave(const juce::AudioBuffer<float>& buffer, int start, int numFrames,
                std::vector<float>& interleaved)
{
    const int channels = buffer.getNumChannels();
    interleaved.resize((size_t)(numFrames * channels));
    for (int c = 0; c < channels; ++c)
    {
        const float* source = buffer.getReadPointer(c, start);
        for (int i = 0; i < numFrames; ++i)
            interleaved[(size_t)(i * channels + c)] = source[i];
    }
}

void deinterleave(const float* interleaved, juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    const int channels = buffer.getNumChannels();
    for (int c = 0; c < channels; ++c)
    {
        float* dest = buffer.getWritePointer(c, start);
        for (int i = 0; i < numFrames; ++i)
            dest[i] = interleaved[(size_t)(i * channels + c)];
    }
}
} // namespace sampleCodec

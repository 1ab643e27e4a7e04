#include "Loudness.h"

#include <cmath>
#include <limits>
#include <stdexcept>

LoudnessMeter::LoudnessMeter(int numChannels, double sampleRate) : channels(numChannels)
{
    state = ebur128_init((unsigned)numChannels, (unsigned long)std::lround(sampleRate),
                         EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM);
    if (state == nullptr)
        throw std::bad_alloc();
}

LoudnessMeter::~LoudnessMeter()
{
    ebur128_destroy(&state);
}

void LoudnessMeter::add(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (numSamples <= 0)
        return;
    interleaved.resize((size_t)(numSamples * channels));
    for (int c = 0; c < channels; ++c)
    {
        const float* source = buffer.getReadPointer(c, start);
        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t)(i * channels + c)] = source[i];
        const auto range = juce::FloatVectorOperations::findMinAndMax(source, numSamples);
        peak = std::max({peak, range.getEnd(), -range.getStart()});
    }
    ebur128_add_frames_float(state, interleaved.data(), (size_t)numSamples);
}

Levels LoudnessMeter::result() const
{
    constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
    Levels levels{minusInfinity, minusInfinity, minusInfinity};
    if (peak > 0.0f)
        levels.peakDb = 20.0 * std::log10((double)peak);

    double value = 0.0;
    if (ebur128_loudness_global(state, &value) == EBUR128_SUCCESS && std::isfinite(value))
        levels.loudnessLufs = value;
    if (ebur128_loudness_range(state, &value) == EBUR128_SUCCESS && std::isfinite(value) &&
        std::isfinite(levels.loudnessLufs))
        levels.rangeLu = value;
    return levels;
}

/*
 * Finds the peaks between samples by polyphase interpolation of each channel. prepare() picks the
 * oversampling factor from the rate, builds one windowed-sinc phase per fractional point, and
 * sizes a history line per channel. process() appends each block after the 2·halfLength samples
 * kept from the last call. It then takes the largest sample or interpolated magnitude over
 * channels into peaks and shifts the tail to the front. skip() only appends and shifts, so the
 * history stays continuous.
 */
#include "dsp/TruePeakDetector.h"
#include "dsp/VectorClones.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// How many input samples the interpolator reaches to either side of each point it finds.
constexpr int halfLength4x = 6;
constexpr int halfLengthOther = 12;
constexpr double lowestOversampledRate = 176400.0;

int oversamplingFor(double sampleRate)
{
    // 44.1 kHz gives max(4, 4) = 4, 96 kHz gives max(2, 2) = 2, and 8 kHz gives max(4,
    // ceil(22.05)) = 23. The -1e-9 stops an exact ratio such as 176400 / 44100 = 4 from rounding
    // up to 5.
    const int usual = sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1;
    return std::max(usual, (int)std::ceil(lowestOversampledRate / sampleRate - 1.0e-9));
}

// Raises peak[i] to the magnitude of sum_k taps[k] * reach[i + k].
template <size_t numTaps>
void interpolatePeaks(const float* taps, const float* reach, float* peak, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        float value = 0.0f;
        for (size_t k = 0; k < numTaps; ++k)
            value += taps[k] * reach[(size_t)i + k];
        peak[i] = std::max(peak[i], std::abs(value));
    }
}

QV_WITH_AVX2_CLONE void interpolatePeaks4x(const float* taps, const float* reach, float* peak,
                                           int numSamples) noexcept
{
    interpolatePeaks<2 * halfLength4x>(taps, reach, peak, numSamples);
}

QV_WITH_AVX2_CLONE void interpolatePeaksOther(const float* taps, const float* reach, float* peak,
                                              int numSamples) noexcept
{
    interpolatePeaks<2 * halfLengthOther>(taps, reach, peak, numSamples);
}
} // namespace

void TruePeakDetector::prepare(double sampleRate, int channels, int maxBlockSize)
{
    assert(sampleRate > 0.0 && channels > 0 && maxBlockSize > 0);
    factor = oversamplingFor(sampleRate);
    // At factor 1 there are no phases and halfLength is 0, so the peaks are the sample magnitudes
    // and delay() is 0.
    halfLength = factor == 4 ? halfLength4x : factor > 1 ? halfLengthOther : 0;
    gainBound = 1.0f;

    // Phase p finds the point p/factor of a sample after x[t] from x[t - half + 1 .. t + half],
    // each phase scaled to pass DC at unity.
    for (int p = 1; p < factor; ++p)
    {
        auto& phase = phases[(size_t)(p - 1)];
        std::array<double, maxTaps> taps{};
        double sum = 0.0;
        for (int k = 0; k < 2 * halfLength; ++k)
        {
            // p/factor is never an integer, so distance is never 0 and the sinc never divides by
            // zero. Example: halfLength 6, p 1, factor 4 gives distances from 5.25 at k = 0 down
            // to -5.75 at k = 11.
            const double distance = (double)(halfLength - 1 - k) + (double)p / factor;
            const double edge = distance / halfLength;
            const double tap = std::sin(pi * distance) / (pi * distance) * 0.5 * (1.0 + std::cos(pi * edge));
            taps[(size_t)k] = tap;
            sum += tap;
        }
        double reach = 0.0;
        // Taps past 2·halfLength stay zero, so those phase entries are zero too.
        for (size_t k = 0; k < taps.size(); ++k)
        {
            phase[k] = (float)(taps[k] / sum);
            reach += std::abs((double)phase[k]);
        }
        // The sum of absolute taps bounds any interpolated magnitude relative to the largest input
        // it reaches, so the worst phase sets the bound.
        gainBound = std::max(gainBound, (float)reach * 1.0001f);
    }

    numChannels = channels;
    lineLength = 2 * halfLength + maxBlockSize;
    lines.assign((size_t)(numChannels * lineLength), 0.0f);
}

void TruePeakDetector::reset() noexcept
{
    std::fill(lines.begin(), lines.end(), 0.0f);
}

void TruePeakDetector::process(const float* const* channels, int numSamples, float* peaks) noexcept
{
    // Precondition: the block must fit after the kept history.
    assert(numSamples <= lineLength - 2 * halfLength);
    std::fill(peaks, peaks + numSamples, 0.0f);
    const int kept = 2 * halfLength;
    for (int c = 0; c < numChannels; ++c)
    {
        float* line = history(c);
        std::copy(channels[c], channels[c] + numSamples, line + kept);

        // The sample that is examined is halfLength behind the newest input; this is delay().
        const float* samples = line + halfLength;
        for (int i = 0; i < numSamples; ++i)
            peaks[i] = std::max(peaks[i], std::abs(samples[i]));

        // For samples[i], the taps read x[i - halfLength + 1 .. i + halfLength].
        const float* reach = samples - halfLength + 1;
        for (int p = 1; p < factor; ++p)
        {
            const float* taps = phases[(size_t)(p - 1)].data();
            // The tap count is a template constant, so the inner loop has a fixed length.
            if (halfLength == halfLength4x)
                interpolatePeaks4x(taps, reach, peaks, numSamples);
            else
                interpolatePeaksOther(taps, reach, peaks, numSamples);
        }
        // The last 2·halfLength samples move to the front as history for the next call.
        std::copy(line + numSamples, line + numSamples + kept, line);
    }
}

void TruePeakDetector::skip(const float* const* channels, int numSamples) noexcept
{
    const int kept = 2 * halfLength;
    for (int c = 0; c < numChannels; ++c)
    {
        float* line = history(c);
        std::copy(channels[c], channels[c] + numSamples, line + kept);
        // The same shift keeps the history right for the next process().
        std::copy(line + numSamples, line + numSamples + kept, line);
    }
}

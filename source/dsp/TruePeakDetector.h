#pragma once

#include <array>
#include <cstddef>
#include <vector>

// Finds the peaks between samples the way true-peak meters do: the signal oversampled 4x below
// 96 kHz, 2x below 192 kHz and not at all above, and further at low rates so that it reaches at least
// 176.4 kHz (23x at 8 kHz, 12x at 16 kHz, 6x at 32 kHz), by a Hann-windowed sinc of the meters'
// length at 4x (12 taps a phase) and twice that otherwise. For each input sample it gives the
// largest magnitude over the channels at that sample and at the points up to the next one, delay()
// samples late.
class TruePeakDetector
{
public:
    // Allocates; call before processing and whenever the rate, the channels or the block size change.
    void prepare(double sampleRate, int numChannels, int maxBlockSize);
    void reset() noexcept;

    // peaks[i] belongs to the input sample delay() before the i-th one given here. At most
    // maxBlockSize samples per call.
    void process(const float* const* channels, int numSamples, float* peaks) noexcept;

    // Takes samples in without finding their peaks: for a caller that knows they are low enough.
    void skip(const float* const* channels, int numSamples) noexcept;

    int delay() const noexcept { return halfLength; }

    // No point between samples exceeds the largest sample magnitude within delay() of it by more
    // than this factor.
    float overshootBound() const noexcept { return gainBound; }

private:
    static constexpr int maxTaps = 24;
    static constexpr int maxFactor = 23;

    float* history(int channel) noexcept { return lines.data() + (std::size_t)(channel * lineLength); }

    int factor = 4;
    int halfLength = 0;
    std::array<std::array<float, maxTaps>, maxFactor - 1> phases{};
    float gainBound = 1.0f;
    int numChannels = 0;
    int lineLength = 0;
    std::vector<float> lines; // per channel: the last 2 * halfLength samples, then the new ones
};

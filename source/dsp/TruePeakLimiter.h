#pragma once

#include "dsp/TruePeakDetector.h"

#include <cstdint>
#include <vector>

// Look-ahead limiter that holds the true peak (dBTP) of its output under a ceiling, with 0.1 dB to
// spare. Peaks between the samples are found as TruePeakDetector finds them (the input oversampled
// to 176.4 kHz or more below 192 kHz); one gain serves every channel. The output is the input delayed by
// latencySamples(), times a gain of at most 1 that is fully down at each peak, ramps smoothly over
// the look-ahead and is back at exactly 1 within the look-ahead and 0.1 s after the last peak.
class TruePeakLimiter
{
public:
    static constexpr double defaultCeilingDb = -1.0;
    static constexpr double defaultMaxReductionDb = 6.0;
    // Headroom kept under the ceiling, for meters whose interpolators differ from this one.
    static constexpr double safetyMarginDb = 0.1;

    TruePeakLimiter() noexcept;

    // Allocates; call before processing and whenever the rate, the channels or the block size change.
    void prepare(double sampleRate, int numChannels, int maxBlockSize);

    // Clears the signal held in the look-ahead, the gain and the reduction statistics.
    void reset() noexcept;

    // Applies to peaks that arrive after the call.
    void setCeilingDb(double dBTP) noexcept;

    // The deepest reduction, positive dB; peaks that need more stay over the ceiling.
    void setMaxReductionDb(double dB) noexcept;

    // In place, any number of samples per call.
    void process(float* const* channels, int numSamples) noexcept;

    // The look-ahead: callers drop this many samples from the start and feed as many at the end.
    int latencySamples() const noexcept { return latency; }

    // Positive dB since reset(): the deepest reduction applied, and the deepest the ceiling would
    // have needed without the cap.
    double maxReductionDb() const noexcept;
    double maxReductionNeededDb() const noexcept;

private:
    void processChunk(float* const* channels, int offset, int numSamples) noexcept;
    void computeGains(int numSamples) noexcept;

    float* line(int channel) noexcept { return lines.data() + (std::size_t)(channel * lineLength); }

    TruePeakDetector detector;

    // Gain: the largest peak in a sliding window, a release, then two moving averages.
    int averageLength = 1;
    int window = 1;
    int latency = 0;
    double releaseCoefficient = 0.0;
    float ceiling = 1.0f;
    double floorGain = 1.0;

    int numChannels = 0;
    int maxBlockSize = 0;
    int lineLength = 0;
    std::vector<float> lines;
    std::vector<const float*> incoming; // where each channel's newest samples are in `lines`
    std::vector<float> peaks;
    std::vector<float> gains;

    // The peaks over the ceiling still in the window, their values decreasing from the front.
    std::vector<std::int64_t> heldIndices;
    std::vector<float> heldPeaks;
    std::size_t heldMask = 0;
    std::size_t heldFront = 0;
    std::size_t heldBack = 0;
    std::int64_t detected = 0;

    double envelope = 1.0;
    std::vector<std::int64_t> firstAverage;
    std::vector<std::int64_t> secondAverage;
    std::int64_t firstSum = 0;
    std::int64_t secondSum = 0;
    int averagePosition = 0;
    double averageScale = 0.0;

    double lowestGain = 1.0;
    double lowestGainNeeded = 1.0;
};

/*
 * Estimates each bin's noise power one frame at a time. update first smooths the power across
 * neighbouring bins and over time, then tracks a minimum of that smoothed power over one to two
 * windows of about 1.5 s. Finally it compares the smoothed power to five times the minimum to
 * estimate the presence of speech, which slows the noise average. The first update after prepare
 * or reset seeds every state from that frame's power.
 */
#include "dsp/NoiseTracker.h"
#include "dsp/FastLog.h"
#include "dsp/VectorClones.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float powerSmoothing = 0.8f;
constexpr float noiseSmoothing = 0.95f;
constexpr float presenceSmoothing = 0.2f;
// Speech is assumed where the smoothed power exceeds 5 times (about 7 dB) the tracked minimum.
constexpr float presenceRatio = 5.0f;
constexpr double minimumWindowSeconds = 1.5;

// Follows each bin's power, held by the chance of speech there.
QV_WITH_AVX2_CLONE void followBins(const float* __restrict power, const float* __restrict smoothed,
                                   const float* __restrict minimum, float* __restrict presence,
                                   float* __restrict noise, int n)
{
    for (int b = 0; b < n; ++b)
    {
        const float speech = fastlog::select(smoothed[b] > presenceRatio * minimum[b], 1.0f, 0.0f);
        presence[b] += (1.0f - presenceSmoothing) * (speech - presence[b]);
        // With presence 0 the noise moves 5 % toward the power each frame; with presence 1, hold
        // is 1 and the noise is frozen.
        const float hold = noiseSmoothing + (1.0f - noiseSmoothing) * presence[b];
        noise[b] = hold * noise[b] + (1.0f - hold) * power[b];
    }
}
} // namespace

void NoiseTracker::prepare(int numBins, double hopSeconds)
{
    bins = numBins;
    // Example: a 256-sample hop at 48 kHz is 5.33 ms, so 1.5 s gives lround(281.25) = 281 frames.
    windowFrames = std::max(1, (int)std::lround(minimumWindowSeconds / hopSeconds));
    for (auto* v : {&smoothed, &minimum, &runningMinimum, &presence, &noise})
        v->assign((size_t)numBins, 0.0f);
    reset();
}

void NoiseTracker::reset() noexcept
{
    frameCount = 0;
    std::fill(presence.begin(), presence.end(), 0.0f);
}

const float* NoiseTracker::update(const float* power) noexcept
{
    if (frameCount == 0)
    {
        // The first frame is all there is to go on.
        for (auto* v : {&smoothed, &minimum, &runningMinimum, &noise})
            std::copy(power, power + bins, v->begin());
    }
    smooth(power);
    trackMinimum();

    followBins(power, smoothed.data(), minimum.data(), presence.data(), noise.data(), bins);
    ++frameCount;
    return noise.data();
}

void NoiseTracker::smooth(const float* power) noexcept
{
    const size_t last = (size_t)bins - 1;
    auto across = [&](size_t b)
    {
        // At the edges the single neighbour stands in for both sides, e.g. bin 0 uses bin 1 twice;
        // this needs at least 2 bins.
        const float below = power[b > 0 ? b - 1 : 1];
        const float above = power[b < last ? b + 1 : last - 1];
        return 0.25f * below + 0.5f * power[b] + 0.25f * above;
    };
    for (size_t b = 0; b <= last; ++b)
        smoothed[b] = powerSmoothing * smoothed[b] + (1.0f - powerSmoothing) * across(b);
}

// The minimum over the current window of `windowFrames` frames and the whole previous one.
void NoiseTracker::trackMinimum() noexcept
{
    // At each window boundary, including frame 0, the minimum restarts from the previous window's
    // running minimum. It therefore always covers between one and two windows.
    if (frameCount % windowFrames == 0)
    {
        for (size_t b = 0; b < (size_t)bins; ++b)
        {
            minimum[b] = std::min(runningMinimum[b], smoothed[b]);
            runningMinimum[b] = smoothed[b];
        }
        return;
    }
    for (size_t b = 0; b < (size_t)bins; ++b)
    {
        minimum[b] = std::min(minimum[b], smoothed[b]);
        runningMinimum[b] = std::min(runningMinimum[b], smoothed[b]);
    }
}

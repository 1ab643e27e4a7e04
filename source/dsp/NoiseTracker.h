#pragma once

#include <vector>

// Adaptive estimate of the mean noise power per bin, for when no profile was learnt. A bin's noise
// follows its power by recursive averaging, held while speech is likely there; speech is taken to be
// present where the smoothed power stands well above its minimum over the last 1.5..3 seconds.
class NoiseTracker
{
public:
    void prepare(int numBins, double hopSeconds);
    void reset() noexcept;

    // Takes one frame's power per bin; returns the noise estimate (numBins values).
    const float* update(const float* power) noexcept;

private:
    void smooth(const float* power) noexcept;
    void trackMinimum() noexcept;

    int bins = 0;
    int windowFrames = 1;
    int frameCount = 0;
    std::vector<float> smoothed;
    std::vector<float> minimum;
    std::vector<float> runningMinimum;
    std::vector<float> presence;
    std::vector<float> noise;
};

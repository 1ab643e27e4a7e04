/*
 * Runs per sample: the channels' mean square is smoothed over 10 ms and mapped to a target gain in
 * dB. The gain follows its target with a 2 ms time constant when rising and 80 ms when falling.
 * deepestCut keeps the largest cut applied since prepare, for reading back.
 */
#include "dsp/PauseExpander.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double levelSeconds = 0.01;
constexpr double openSeconds = 0.002;
constexpr double closeSeconds = 0.08;

double coefficientFor(double seconds, double sampleRate)
{
    return 1.0 - std::exp(-1.0 / (seconds * sampleRate));
}
} // namespace

void PauseExpander::prepare(double sampleRate, const Settings& newSettings) noexcept
{
    settings = newSettings;
    levelCoef = coefficientFor(levelSeconds, sampleRate);
    openCoef = coefficientFor(openSeconds, sampleRate);
    closeCoef = coefficientFor(closeSeconds, sampleRate);
    // Starting the level at the threshold makes the first target 0 dB, so the signal is not cut at
    // the start.
    power = std::pow(10.0, settings.thresholdDb / 10.0); // starts open
    gainDb = 0.0;
    deepestCut = 0.0;
}

double PauseExpander::targetGainDb(double meanPower) const noexcept
{
    const double levelDb = 10.0 * std::log10(std::max(meanPower, 1.0e-20));
    const double under = settings.thresholdDb - levelDb;
    // Example with threshold -60, ratio 2, range 20: a level of -70 is 10 under and gives -10 dB;
    // at -90 the -30 is limited to -20.
    return under > 0.0 ? -std::min(settings.rangeDb, under * (settings.ratio - 1.0)) : 0.0;
}

void PauseExpander::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0)
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        double square = 0.0;
        for (int c = 0; c < numChannels; ++c)
            square += (double)channels[c][i] * channels[c][i];
        power += (square / numChannels - power) * levelCoef;
        const double target = targetGainDb(power);
        gainDb += (target - gainDb) * (target > gainDb ? openCoef : closeCoef);
        deepestCut = std::max(deepestCut, -gainDb);
        const auto gain = (float)std::pow(10.0, gainDb / 20.0);
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;
    }
}

#include "dsp/MainsPeriod.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double memorySeconds = 30.0; // how long the learnt period remembers, once settled
constexpr double periodsBeforeLocking = 25.0;
constexpr int locksBeforeMeasuring = 100; // pauses for the quick loop to settle on the hum
// Of a pause's lead, per pause: a quick loop while searching, a gentle one once settled.
constexpr double searchingPhaseGain = 0.1;
constexpr double searchingStepGain = 0.005; // per frame too
constexpr double settledPhaseGain = 0.003;
constexpr double settledStepGain = 0.00002;
constexpr double largestLead = 2.0;       // points; beyond it the lead is not measured, only bounded
constexpr double leastQuietSeconds = 1.0; // of pauses to learn from
constexpr double pathHalfWidthSeconds = 6.0;
constexpr double wanderTolerance = 0.0005; // of a period, RMS, for a line to be good enough

double wrapped(double point, int length)
{
    const double p = std::fmod(point, (double)length);
    return p < 0.0 ? p + length : p;
}
} // namespace

void MainsPeriod::prepare(double newSampleRate, double mainsFrequency, int channels, int newFrameLength)
{
    sampleRate = newSampleRate;
    frequency = mainsFrequency;
    length = (int)std::ceil(sampleRate / mainsFrequency);
    frameLength = newFrameLength;
    settled = false;
    step = length * mainsFrequency / sampleRate;
    waveform.assign((std::size_t)channels, std::vector<double>((std::size_t)length, 0.0));
    quietEnergy.assign((std::size_t)channels, 0.0);
    quietSamples = periodsLearnt = 0.0;
    phase = travelled = samplesRun = frameStart = previousStart = 0.0;
    measuredFrom = measuredSince = 0.0;
    locks = 0;
    measured.clear();
    path.clear();
    following = false;
    frameIndex = 0;
    frameTravelled = previousTravelled = 0.0;
}

void MainsPeriod::advance(int samples) noexcept
{
    samplesRun += samples;
    travelled += step * samples;
    phase = wrapped(phase + step * samples, length);
}

// The pause's lead over the learnt period, in points, measured along the waveform's slope, moves
// the phase and the step; while searching, it is kept as a measure of the phase.
void MainsPeriod::lockOnto(const Frame& pause)
{
    if (periodsLearnt < periodsBeforeLocking)
        return;
    double along = 0.0;
    double slopes = 0.0;
    for (std::size_t c = 0; c < waveform.size(); ++c)
    {
        const auto& w = waveform[c];
        double p = previousStart;
        for (int i = 0; i < frameLength; ++i)
        {
            const int first = (int)p;
            const double slope =
                w[(std::size_t)(first + 1 == length ? 0 : first + 1)] - w[(std::size_t)first];
            along += (pause[c][(std::size_t)i] - valueAt(w, p)) * slope;
            slopes += slope * slope;
            p += step;
            if (p >= length)
                p -= length;
        }
    }
    if (slopes <= 0.0 || following)
        return;
    const double measuredLead = along / slopes;
    if (!settled && locks >= locksBeforeMeasuring && std::abs(measuredLead) < largestLead)
        measured.push_back({(double)frameIndex - 1.0, previousTravelled + measuredLead});
    const double lead = std::clamp(measuredLead, -largestLead, largestLead);
    const double phaseMove = (settled ? settledPhaseGain : searchingPhaseGain) * lead;
    phase = wrapped(phase + phaseMove, length);
    travelled += phaseMove;
    step += (settled ? settledStepGain : searchingStepGain) * lead / frameLength;
    if (++locks == locksBeforeMeasuring && !settled)
    {
        measuredFrom = travelled;
        measuredSince = samplesRun;
    }
}

// Each sample moves the waveform at its phase towards it: a plain mean of the periods learnt so far,
// then a memory of `memorySeconds`.
void MainsPeriod::learnFrom(const Frame& pause)
{
    lockOnto(pause);
    const double rate = std::max(1.0 / (periodsLearnt + 1.0), 1.0 / (memorySeconds * frequency));
    for (std::size_t c = 0; c < waveform.size(); ++c)
    {
        auto& w = waveform[c];
        double p = previousStart;
        for (int i = 0; i < frameLength; ++i)
        {
            const int first = (int)p;
            const double fraction = p - first;
            const int second = first + 1 == length ? 0 : first + 1;
            const double x = pause[c][(std::size_t)i];
            const double error = x - valueAt(w, p);
            w[(std::size_t)first] += rate * (1.0 - fraction) * error;
            w[(std::size_t)second] += rate * fraction * error;
            quietEnergy[c] += x * x;
            p += step;
            if (p >= length)
                p -= length;
        }
    }
    quietSamples += frameLength;
    periodsLearnt += frameLength * step / length;
}

void MainsPeriod::nextFrame() noexcept
{
    previousStart = frameStart;
    previousTravelled = frameTravelled;
    ++frameIndex;
    if (following)
        steer();
    frameStart = phase;
    frameTravelled = travelled;
}

// Onto the path at the frame's start, and along it to the next frame's.
void MainsPeriod::steer() noexcept
{
    if (frameIndex + 1 >= path.size())
        return;
    travelled = path[frameIndex];
    phase = wrapped(travelled, length);
    step = (path[frameIndex + 1] - path[frameIndex]) / frameLength;
}

void MainsPeriod::settle()
{
    const double found = meanFrequency();
    auto wandering = fitPhasePath(measured, frameIndex + 1, length * found / sampleRate * frameLength,
                                  pathHalfWidthSeconds * sampleRate / frameLength);
    const bool wandered = wandersFromLine(measured, wandering, wanderTolerance * length);
    prepare(sampleRate, frequency, (int)waveform.size(), frameLength);
    step = length * found / sampleRate;
    settled = true;
    if (wandered)
    {
        path = std::move(wandering);
        following = true;
        restart();
    }
}

void MainsPeriod::restart() noexcept
{
    frameIndex = 0;
    if (following)
    {
        steer();
    }
    else
    {
        if (samplesRun > 0.0)
            step = travelled / samplesRun;
        phase = wrapped(phase - travelled, length);
        travelled = 0.0;
    }
    samplesRun = 0.0;
    frameStart = previousStart = phase;
    frameTravelled = previousTravelled = travelled;
}

double MainsPeriod::share() const noexcept
{
    double hum = 0.0;
    double quiet = 0.0;
    for (std::size_t c = 0; c < waveform.size(); ++c)
    {
        for (const double v : waveform[c])
            hum += v * v / length;
        quiet += quietEnergy[c] / std::max(1.0, quietSamples);
    }
    return quiet > 0.0 ? hum / quiet : 0.0;
}

bool MainsPeriod::learntEnough() const noexcept
{
    return quietSamples >= leastQuietSeconds * sampleRate;
}

double MainsPeriod::meanFrequency() const noexcept
{
    if (following && path.size() > 1)
        return (path.back() - path.front()) / ((double)(path.size() - 1) * frameLength) / length * sampleRate;
    const double samples = samplesRun - measuredSince;
    const double pointsPerSample = samples > 0.0 ? (travelled - measuredFrom) / samples : step;
    return pointsPerSample / length * sampleRate;
}

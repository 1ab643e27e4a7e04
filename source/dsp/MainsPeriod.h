#pragma once

#include "dsp/PhasePath.h"

#include <cstddef>
#include <vector>

// One period of mains hum, learnt as a waveform from the pauses, and the hum's phase in it: the
// point of the waveform that the next sample meets, moving on by `step` points a sample.
//
// While searching, a quick delay-locked loop keeps the phase and the step on the hum, however far
// the mains and the recorder's clock are off, and each pause's measure of the phase is kept.
// `settle` then starts the period again without the quick loop's jitter: where the hum kept one
// frequency, at that frequency, on a gentle loop; where its frequency wandered, along the path that
// the pauses measured.
class MainsPeriod
{
public:
    using Frame = std::vector<std::vector<float>>; // per channel

    void prepare(double newSampleRate, double mainsFrequency, int channels, int frameLength);

    double hum(int channel) const noexcept { return valueAt(waveform[(std::size_t)channel], phase); }
    void advance() noexcept
    {
        samplesRun += 1.0;
        travelled += step;
        phase += step;
        if (phase >= length)
            phase -= length;
    }
    void advance(int samples) noexcept;

    // The frame before the last one, whose neighbours were pauses too: moves the phase onto it and
    // learns from it.
    void learnFrom(const Frame& pause);
    // At each frame's end, once learnt from.
    void nextFrame() noexcept;

    // Forgets the waveform and starts again, at the frequency found or along the path.
    void settle();
    // Back to the recording's start: on the path, or on the straight line from the phase there to
    // the phase now.
    void restart() noexcept;

    // The learnt period's power over the pauses' power.
    double share() const noexcept;
    // Enough pauses to tell hum from noise.
    bool learntEnough() const noexcept;
    // The hum's mean frequency since the recording's start, or while searching, since the quick loop
    // settled.
    double meanFrequency() const noexcept;

private:
    void lockOnto(const Frame& pause);
    void steer() noexcept;
    double valueAt(const std::vector<double>& w, double point) const noexcept
    {
        const int first = (int)point;
        const double fraction = point - first;
        const int second = first + 1 == length ? 0 : first + 1;
        return w[(std::size_t)first] * (1.0 - fraction) + w[(std::size_t)second] * fraction;
    }

    double sampleRate = 48000.0;
    double frequency = 0.0; // nominal
    int length = 0;         // points per period
    int frameLength = 0;    // samples
    bool settled = false;
    double step = 0.0;          // points per sample
    double phase = 0.0;         // at the next sample
    double travelled = 0.0;     // points since the recording's start
    double samplesRun = 0.0;    // since the recording's start
    double frameStart = 0.0;    // the phase at the current frame's first sample
    double previousStart = 0.0; // at the previous frame's
    double periodsLearnt = 0.0;
    int locks = 0;              // pauses the loop moved on
    double measuredFrom = 0.0;  // the points travelled where the mean frequency is measured from
    double measuredSince = 0.0; // and the samples run
    std::vector<std::vector<double>> waveform; // per channel
    std::vector<double> quietEnergy;           // per channel, over the samples learnt from
    double quietSamples = 0.0;
    std::vector<PhaseMeasurement> measured; // while searching, once the quick loop settled
    std::vector<double> path;               // to follow, where the hum wandered
    bool following = false;
    std::size_t frameIndex = 0;
    double frameTravelled = 0.0;    // the points travelled at the current frame's start
    double previousTravelled = 0.0; // at the previous frame's
};

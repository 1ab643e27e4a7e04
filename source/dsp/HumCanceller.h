#pragma once

#include "dsp/MainsPeriod.h"

#include <vector>

// Removes mains hum, near 50 or 60 Hz with all its harmonics, which a spectral remover can only
// notch bin by bin. One period of the hum is learnt as a waveform on the hum's phase, from the
// pauses only (20-ms frames within 2 dB of the running noise floor, between two such frames, so
// that speech does not leak in), and subtracted everywhere, speech included.
//
// For a recording read three times: `learn` takes it all in order, finding the floor and searching
// near 50 and near 60 Hz; `findHum` keeps the mains that holds hum, if any. With hum, `learn` takes
// the recording once more, learning the period again along the hum's phase as found, and
// `finishLearning` rewinds. `process` then subtracts it from the same recording, from its start,
// and keeps learning in the pauses. Without hum, process leaves the audio untouched. Zero latency;
// process neither allocates nor locks.
class HumCanceller
{
public:
    static constexpr int maxChannels = 2;

    // 8 kHz..384 kHz, 1 or 2 channels; forgets what was learnt.
    void prepare(double sampleRate, int numChannels);

    // The whole recording, in order, any block size. Not for the audio thread.
    void learn(const float* const* audio, int numSamples);
    // After the first reading: whether a period holds at least a tenth of the pauses' power. If one
    // does, the recording is wanted once more through `learn`.
    bool findHum();
    // After the last reading: the hum's mean frequency, or 0 when there is none to remove. Rewinds
    // to the recording's start.
    double finishLearning();

    // 0 leaves the audio as it is, 1 takes the hum down to a copy of itself 28 dB quieter: what is
    // left keeps the hum's shape, as the noise remover leaves a quieter copy of the noise.
    void setAmount(float newAmount) noexcept;
    // In place, from the recording's start, with the channels learnt (or more: those pass through).
    void process(float* const* audio, int numChannels, int numSamples) noexcept;

    // The channel mix of the hum that process leaves, from the recording's start, as learnt; silence
    // without hum. Not for the audio thread.
    void humLeft(float* mix, int numSamples) const;

private:
    void run(const float* const* audio, int numSamples, float* const* output);
    void takeIntoFrame(const float* const* audio, int start, int length) noexcept;
    void subtract(MainsPeriod& period, float* const* output, int start, int length) noexcept;
    void endFrame();
    void restartFrames() noexcept;
    MainsPeriod* active() noexcept;

    double sampleRate = 48000.0;
    int channels = 1;
    int frameLength = 0;
    int fill = 0;
    float amount = 1.0f;
    bool searching = true;
    bool learning = true;
    double framePower = 0.0;
    double floorPower = -1.0; // the running minimum of the frames' power, rising slowly; <0 before any
    double floorRise = 1.0;
    bool previousQuiet = false;
    bool beforePreviousQuiet = false;
    MainsPeriod::Frame frame;    // the current frame's input, per channel
    MainsPeriod::Frame previous; // the frame before, learnt from once its neighbours are known
    std::vector<MainsPeriod> candidates;
    int chosen = -1; // the candidate that holds the hum
};

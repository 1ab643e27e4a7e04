#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/TruePeakDetector.h"

#include <ebur128.h>

#include <vector>

// Peak and loudness of one signal: dBFS, dBTP (true peak, ITU-R BS.1770), LUFS (BS.1770
// integrated), LU (loudness range), the RMS level over all samples and the noise floor (the power
// of the quietest 5 % of 50 ms windows), both in dBFS. Minus infinity where there is nothing to
// measure (silence, or too short to gate).
struct Levels
{
    double peakDb;
    double loudnessLufs;
    double rangeLu;
    double truePeakDb;
    double rmsDb;
    double noiseFloorDb;
};

// Measures a signal fed in pieces, with libebur128 in its histogram mode, so that memory does not
// grow with the length. Mono counts as one channel (BS.1770 as written), not as dual mono.
class LoudnessMeter
{
public:
    LoudnessMeter(int numChannels, double sampleRate);
    ~LoudnessMeter();

    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    Levels result() const;

private:
    void addWindows(const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void addPeaks(const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    double noiseFloor() const;

    ebur128_state* state = nullptr;
    int channels;
    float peak = 0.0f;
    std::vector<float> interleaved;
    TruePeakDetector truePeaks; // BS.1770's true peak, fast
    std::vector<float> peaks;
    float truePeak = 0.0f;
    float previousStretchPeak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 samplesMeasured = 0;
    // 50 ms windows: the one being filled, and a histogram of their levels in 0.1 dB steps.
    int windowLength;
    int windowFilled = 0;
    double windowSum = 0.0;
    std::vector<juce::int64> windowLevels;
};

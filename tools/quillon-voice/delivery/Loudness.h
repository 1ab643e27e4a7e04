#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/TruePeakDetector.h"

#include <ebur128.h>

#include <array>
#include <limits>
#include <vector>

// Peak and loudness of one signal: dBFS, dBTP (true peak, ITU-R BS.1770), LUFS (BS.1770
// integrated), LU (loudness range), the RMS level over all samples and the noise floor (the RMS
// of the quietest 500 ms without digital silence: the room tone of a pause), both in dBFS. Minus infinity
// where there is nothing to measure (silence, or too short to gate).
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
    void addWindowPower(double power);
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
    // 50 ms windows: the one being filled, the powers of the last ten (a stretch of 500 ms) and
    // the quietest such stretch; for recordings shorter than a stretch, the windows' mean.
    int windowLength;
    int windowFilled = 0;
    double windowSum = 0.0;
    std::array<double, 10> stretch{};
    juce::int64 windowsSeen = 0;
    juce::int64 windowsSinceSilence = 0;
    double quietestStretch = std::numeric_limits<double>::infinity();
    double sumOfWindows = 0.0;
};

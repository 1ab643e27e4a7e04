#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <vector>

// Peak and loudness of one signal: dBFS, LUFS (ITU-R BS.1770 integrated) and LU (loudness range).
// Minus infinity where there is nothing to measure (silence, or too short to gate).
struct Levels
{
    double peakDb;
    double loudnessLufs;
    double rangeLu;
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
    ebur128_state* state = nullptr;
    int channels;
    float peak = 0.0f;
    std::vector<float> interleaved;
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <soxr.h>

// A change of sample rate for a stream in pieces, with libsoxr at its very high quality. The output
// holds round(length * toRate / fromRate) frames, aligned with the input.
class Resampler
{
public:
    Resampler(int channels, double fromRate, double toRate);
    ~Resampler();

    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Takes `numFrames` of `input` (none, with `last`, to drain) and returns the frames made, in
    // `output` from its start. The output grows as needed.
    int process(const juce::AudioBuffer<float>& input, int start, int numFrames, bool last,
                juce::AudioBuffer<float>& output);

private:
    soxr_t resampler = nullptr;
    int channels;
    double ratio;
};

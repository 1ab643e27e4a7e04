#pragma once

#include "dsp/NoiseTracker.h"
#include "dsp/RealFft.h"
#include "dsp/SuppressionGain.h"

#include <atomic>
#include <memory>
#include <vector>

// Removes stationary noise (hiss, hum, fans, room tone) from speech. Short-time spectra of 20..32 ms
// square-root Hann frames, four per frame length; one gain per bin, computed from the channel mix and
// applied to every channel, resynthesised by overlap-add. The noise is a learnt profile (see
// NoiseProfile), raised where the tracked noise swells above it, or, without one, tracked as the
// recording goes. The output is the input delayed by exactly latency() samples; with amount 0 it is
// that delayed input. All memory is taken in prepare: process neither allocates nor locks.
class NoiseRemover
{
public:
    static constexpr int maxChannels = 2;

    // 8 kHz..384 kHz, 1 or 2 channels. Clears the profile.
    void prepare(double sampleRate, int numChannels);
    // Silence in, as after prepare; keeps the profile.
    void reset() noexcept;

    // 0 leaves the input as it is, 1 removes the noise down to the floor (-31 dB). Any thread.
    void setAmount(float amount) noexcept;

    // Mean noise power per bin from NoiseProfile at the same sample rate; empty returns to tracking
    // the noise. Not for the audio thread. Throws std::invalid_argument for another number of bins.
    void setNoiseProfile(const std::vector<float>& meanPower);

    // In place; any number of samples. Channels beyond those prepared pass through undelayed.
    void process(float* const* audio, int numChannels, int numSamples) noexcept;

    int latency() const noexcept { return frameSize; }
    int numBins() const noexcept { return frameSize / 2 + 1; }

private:
    void processFrame() noexcept;
    const float* followProfile(const float* tracked) noexcept;
    void analyseMix() noexcept;
    void applyGain(int channel) noexcept;

    int channels = 1;
    int frameSize = 0;
    int hopSize = 0;
    int hopFill = 0;
    int framesToScale = 0;
    std::unique_ptr<RealFft> fft;
    std::vector<float> window;
    std::vector<std::vector<float>> input;
    std::vector<std::vector<float>> overlapAdd;
    std::vector<std::vector<float>> ready;
    std::vector<float> spectrum;
    std::vector<float> mixSpectrum;
    std::vector<float> power;
    std::vector<float> gain;
    std::vector<float> profile;
    std::vector<float> scaledProfile;
    std::vector<float> ratios;
    std::vector<size_t> profileBins;
    bool hasProfile = false;
    std::atomic<float> amount{1.0f};
    NoiseTracker tracker;
    SuppressionGain suppression;
};

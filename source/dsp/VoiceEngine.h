#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/DisplayBands.h"
#include "dsp/RealFft.h"

#include <array>
#include <atomic>
#include <cstdint>

// Short-time spectral gain processor that removes echo tails and steady noise. Frames of 1024
// samples every 256 samples; one gain per bin, shared by all channels, applied by weighted
// overlap-add. The output is the input delayed by exactly `latency` samples.
class VoiceEngine
{
public:
    static constexpr int frameSize = 1024;
    static constexpr int hopSize = 256;
    static constexpr int numBins = frameSize / 2 + 1;
    static constexpr int accumulatorSize = 4096;
    static constexpr int numBands = displayBands::count;
    static constexpr int maxChannels = 2;
    static constexpr int writeAhead = 256;
    static constexpr int latency = writeAhead + frameSize - hopSize;

    VoiceEngine();

    void prepare(double sampleRate, int channels);
    void process(juce::AudioBuffer<float>& buffer, float echo, float noise) noexcept;

    // Starts the audio path afresh from the last `frameSize` input samples of each channel (oldest
    // first, in range), as after a pause: the next `latency` output samples are those inputs, fading into
    // the processed signal as the new frames arrive. The trackers and gains carry on.
    void restart(const std::array<const float*, maxChannels>& recentInput) noexcept;

    // Published reading: smoothed attenuation per display band, positive dB.
    std::array<std::atomic<float>, numBands> bandReduction{};

private:
    void doFrame(int channels, float echo, float noise) noexcept;
    void analyse(int channels) noexcept;
    void computeGains(float echo, float noise) noexcept;
    void smoothGains() noexcept;
    void updateBands() noexcept;
    void resynthesise(int channels) noexcept;
    void windowedForward(const float* samples) noexcept;

    RealFft fft{10};
    int numChannels = 2;

    std::array<std::array<float, frameSize>, maxChannels> history{};
    std::array<std::array<float, hopSize>, maxChannels> hopInput{};
    std::array<std::array<float, accumulatorSize>, maxChannels> overlapAdd{};
    std::int64_t readPos = 0;
    std::int64_t writePos = 0;
    int hopFill = 0;

    std::array<float, 2 * (size_t)frameSize> fftData{};
    std::array<float, numBins> magnitude{};
    std::array<float, numBins> noiseFloor{};
    std::array<float, numBins> peakHold{};
    std::array<float, numBins> rawGain{};
    std::array<float, numBins> echoShape{};
    std::array<float, numBins> binGain{};
    std::array<float, numBands> bandState{};
    float energyEnv = 1.0e-4f;
    float noiseRise = 1.001f;
    float peakDecay = 0.94f;
    float gainUpCoef = 0.4f;
    float gainDownCoef = 0.1f;
    float envUpCoef = 0.4f;
    float envDownCoef = 0.05f;

    std::array<float, frameSize> window{};
    // What the frames before a restart would add at unity gain, per sample after it.
    std::array<float, frameSize> restartWeight{};
    std::array<float, frameSize> mixFrame{};
};

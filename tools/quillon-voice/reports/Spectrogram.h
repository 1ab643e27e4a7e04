#pragma once

#include "dsp/RealFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// A spectrogram of a signal of known length with a fixed number of columns across it, so that its
// size does not depend on the length. Each column averages a few transforms of the mono mix spread
// evenly over its stretch of time; rows are log-spaced in frequency.
class Spectrogram
{
public:
    static constexpr int columns = 480;
    static constexpr int rows = 160;
    static constexpr int framesPerColumn = 4;
    static constexpr int fftOrder = 11;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr double lowestHz = 40.0;

    Spectrogram(juce::int64 totalSamples, double sampleRate);

    void add(const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    // Completes the last columns (their frames reach past the end of the signal).
    void finish();

    // Power of a cell in dB relative to a full-scale sine.
    float decibels(int column, int row) const noexcept { return cells[(size_t)(column * rows + row)]; }

    double getSampleRate() const noexcept { return rate; }
    double lengthSeconds() const noexcept { return (double)length / rate; }
    double highestHz() const noexcept;
    // The frequency at the centre of a row, and the fraction of the axis (0 at the bottom) a
    // frequency sits at.
    double rowFrequency(int row) const noexcept;
    double axisPosition(double hz) const noexcept;

private:
    void pushMono(float sample);
    void computeFrame();

    juce::int64 length;
    double rate;
    juce::int64 position = 0;
    int nextFrame = 0;
    int totalFrames = columns * framesPerColumn;
    juce::int64 nextFrameEnd = 0;

    RealFft fft{fftOrder};
    std::array<float, frameSize> history{};
    int historyIndex = 0;
    std::array<float, frameSize> window{};
    std::array<float, frameSize> frame{};
    std::array<float, frameSize + 2> spectrum{};
    std::array<std::pair<int, int>, rows> rowBins{};
    std::vector<double> power;
    std::vector<float> cells;
    float powerScale = 1.0f;

    juce::int64 frameEnd(int frameIndex) const noexcept;
};

/*
 * Builds a fixed grid of 480 columns by 160 log-spaced rows from a signal of known length. The
 * constructor precomputes a Hann window, the power scale and each row's FFT bin range, and spreads
 * 1920 frames evenly over the length. add() mixes to mono for pushMono, which keeps the last 2048
 * samples in a ring and runs computeFrame each time the next frame's end is reached. computeFrame
 * adds each row's mean bin power to the frame's column. finish() completes the remaining frames
 * with zeros and converts the averages to dB, so it must run after every add and before decibels
 * is read.
 */
#include "reports/Spectrogram.h"

#include <cmath>

Spectrogram::Spectrogram(juce::int64 totalSamples, double sampleRate)
    : length(std::max<juce::int64>(0, totalSamples)), rate(sampleRate), power((size_t)(columns * rows), 0.0),
      cells((size_t)(columns * rows), -200.0f)
{
    double windowSum = 0.0;
    for (int i = 0; i < frameSize; ++i)
    {
        window[(size_t)i] =
            0.5f - 0.5f * (float)std::cos(2.0 * juce::MathConstants<double>::pi * i / frameSize);
        windowSum += window[(size_t)i];
    }
    // A full-scale sine's bin reads 1 (0 dB).
    powerScale = (float)(4.0 / (windowSum * windowSum));

    const double binHz = rate / frameSize;
    for (int row = 0; row < rows; ++row)
    {
        const double lowHz = lowestHz * std::pow(highestHz() / lowestHz, (double)row / rows);
        const double highHz = lowestHz * std::pow(highestHz() / lowestHz, (double)(row + 1) / rows);
        int first = (int)std::ceil(lowHz / binHz);
        int last = (int)std::ceil(highHz / binHz); // exclusive
        // Low rows can be narrower than one bin: at 48 kHz a bin is 23.4 Hz, and row 0 spans 40 to
        // 41.6 Hz, so both ceilings give bin 2. The fallback uses the bin nearest the row's centre
        // (40.8 Hz, bin 2), which makes the range 2 to 3.
        if (last <= first)
        {
            first = juce::jlimit(1, frameSize / 2, (int)std::lround(rowFrequency(row) / binHz));
            last = first + 1;
        }
        // last is capped one past the Nyquist bin, frameSize / 2.
        rowBins[(size_t)row] = {first, std::min(last, frameSize / 2 + 1)};
    }

    // With no samples no frame is ever computed, so finish leaves every cell at 10 * log10(1e-20)
    // = -200 dB.
    if (length == 0)
        totalFrames = 0;
    nextFrameEnd = totalFrames > 0 ? frameEnd(0) : 0;
}

double Spectrogram::highestHz() const noexcept
{
    return std::min(20000.0, 0.5 * rate);
}

double Spectrogram::rowFrequency(int row) const noexcept
{
    return lowestHz * std::pow(highestHz() / lowestHz, (row + 0.5) / rows);
}

double Spectrogram::axisPosition(double hz) const noexcept
{
    return std::log(hz / lowestHz) / std::log(highestHz() / lowestHz);
}

juce::int64 Spectrogram::frameEnd(int frameIndex) const noexcept
{
    // Frame centres are evenly spaced, and each frame ends half a frame after its centre. E.g.
    // 1,920,000 samples give frame 0 a centre of 500 and an end of 1524. Early frames therefore
    // include the zeros the history starts with.
    const double centre = (frameIndex + 0.5) * (double)length / totalFrames;
    return (juce::int64)std::floor(centre) + frameSize / 2;
}

void Spectrogram::add(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const int channels = buffer.getNumChannels();
    const float* left = buffer.getReadPointer(0, start);
    // A mono buffer reads channel 0 twice, so 0.5 * (x + x) passes it through unchanged; channels
    // beyond the second are ignored.
    const float* right = buffer.getReadPointer(channels > 1 ? 1 : 0, start);
    for (int i = 0; i < numSamples; ++i)
        pushMono(0.5f * (left[i] + right[i]));
}

void Spectrogram::finish()
{
    // The last frames end up to frameSize / 2 samples past the signal, so zeros are pushed until
    // every frame has been computed.
    while (nextFrame < totalFrames)
        pushMono(0.0f);

    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
        {
            // Each cell averages its column's framesPerColumn frames; the 1e-20 keeps the
            // logarithm finite and sets a -200 dB floor.
            const double p = power[(size_t)(column * rows + row)] / framesPerColumn;
            cells[(size_t)(column * rows + row)] = (float)(10.0 * std::log10(p + 1.0e-20));
        }
}

void Spectrogram::pushMono(float sample)
{
    history[(size_t)historyIndex] = sample;
    // The mask wraps the ring index because frameSize is a power of two.
    historyIndex = (historyIndex + 1) & (frameSize - 1);
    ++position;
    // Several frames can end at one sample when columns are shorter than a sample apart.
    while (nextFrame < totalFrames && position >= nextFrameEnd)
    {
        computeFrame();
        if (++nextFrame < totalFrames)
            nextFrameEnd = frameEnd(nextFrame);
    }
}

void Spectrogram::computeFrame()
{
    // Starting at historyIndex reads the oldest sample first, so the window lines up with time
    // order.
    for (int i = 0; i < frameSize; ++i)
        frame[(size_t)i] = history[(size_t)((historyIndex + i) & (frameSize - 1))] * window[(size_t)i];
    fft.forward(frame.data(), spectrum.data());

    const int column = nextFrame / framesPerColumn;
    for (int row = 0; row < rows; ++row)
    {
        const auto [first, last] = rowBins[(size_t)row];
        double sum = 0.0;
        for (int bin = first; bin < last; ++bin)
        {
            const float re = spectrum[(size_t)(2 * bin)];
            const float im = spectrum[(size_t)(2 * bin + 1)];
            sum += (double)(re * re + im * im);
        }
        // Using the mean power per bin, rather than the sum, keeps wide high rows from reading
        // brighter than narrow low ones.
        power[(size_t)(column * rows + row)] += sum / (last - first) * powerScale;
    }
}

#pragma once

#include "delivery/Loudness.h"
#include "reports/Spectrogram.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The measurements of one file, before and after: loudness meters, and spectrograms when a
// picture is asked for. With `ownThread` they run beside the processing on a thread of their own,
// fed through a few reused buffers (so memory stays flat); otherwise on the caller's thread.
// Either way they see the same samples in the same order, so the figures are the same.
class Analysis
{
public:
    Analysis(int channels, double sampleRate, juce::int64 length, bool withSpectrograms, bool ownThread);
    ~Analysis();

    void addInput(const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void addOutput(const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    // Waits for everything fed so far to be measured.
    void finish();

    Levels before() const { return meterBefore.result(); }
    Levels after() const { return meterAfter.result(); }
    const Spectrogram* spectrumBefore() const { return inputSpectrum.get(); }
    const Spectrogram* spectrumAfter() const { return outputSpectrum.get(); }

private:
    struct Piece
    {
        juce::AudioBuffer<float> samples;
        int length = 0;
        bool isOutput = false;
    };

    void measure(const juce::AudioBuffer<float>& buffer, int start, int numSamples, bool isOutput);
    void add(const juce::AudioBuffer<float>& buffer, int start, int numSamples, bool isOutput);
    void run();

    LoudnessMeter meterBefore;
    LoudnessMeter meterAfter;
    std::unique_ptr<Spectrogram> inputSpectrum;
    std::unique_ptr<Spectrogram> outputSpectrum;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Piece>> queue;
    std::vector<std::unique_ptr<Piece>> spare;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
};

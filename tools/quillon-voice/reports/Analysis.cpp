/*
 * Measures one file's samples before and after processing, with two loudness meters and, when
 * asked, two spectrograms. Without a thread of its own, add measures each block at once. With one,
 * add copies the block into a piece taken from a fixed pool of spares and queues it, and run
 * measures the pieces in queue order before handing them back. add waits while the pool is empty,
 * which keeps memory bounded. finish waits until the queue is empty and no piece is being
 * measured, then finishes the spectrograms. Read the meters and spectrograms only after finish.
 */
#include "reports/Analysis.h"

namespace
{
// At most eight blocks wait or are measured at once; a caller eight blocks ahead of the worker
// waits in add.
constexpr size_t poolSize = 8;
}

Analysis::Analysis(int channels, double sampleRate, juce::int64 length, bool withSpectrograms, bool ownThread)
    : meterBefore(channels, sampleRate), meterAfter(channels, sampleRate)
{
    if (withSpectrograms)
    {
        inputSpectrum = std::make_unique<Spectrogram>(length, sampleRate);
        outputSpectrum = std::make_unique<Spectrogram>(length, sampleRate);
    }
    if (ownThread)
    {
        for (size_t i = 0; i < poolSize; ++i)
            spare.push_back(std::make_unique<Piece>());
        thread = std::thread([this] { run(); });
    }
}

Analysis::~Analysis()
{
    if (thread.joinable())
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Set under the lock so that the worker cannot miss it between testing its predicate
            // and waiting. run still measures whatever is queued before it returns, so fed samples
            // are not dropped.
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }
}

void Analysis::addInput(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    add(buffer, start, numSamples, false);
}

void Analysis::addOutput(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    add(buffer, start, numSamples, true);
}

void Analysis::measure(const juce::AudioBuffer<float>& buffer, int start, int numSamples, bool isOutput)
{
    (isOutput ? meterAfter : meterBefore).add(buffer, start, numSamples);
    if (auto* spectrum = (isOutput ? outputSpectrum : inputSpectrum).get())
        spectrum->add(buffer, start, numSamples);
}

void Analysis::add(const juce::AudioBuffer<float>& buffer, int start, int numSamples, bool isOutput)
{
    // Nothing is queued for an empty or negative count, so no piece is taken for nothing to
    // measure.
    if (numSamples <= 0)
        return;
    if (!thread.joinable())
    {
        measure(buffer, start, numSamples, isOutput);
        return;
    }

    std::unique_ptr<Piece> piece;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Blocks when all eight pieces are queued or being measured, until run returns one and
        // notifies.
        changed.wait(lock, [this] { return !spare.empty(); });
        piece = std::move(spare.back());
        spare.pop_back();
    }
    // The buffer only grows and avoids reallocating: a piece that once held 4096 frames keeps that
    // room for shorter blocks. The copy needs no lock because this thread alone holds the piece.
    piece->samples.setSize(buffer.getNumChannels(), std::max(numSamples, piece->samples.getNumSamples()),
                           false, false, true);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        piece->samples.copyFrom(c, 0, buffer, c, start, numSamples);
    // The buffer may be longer than this block, so its valid length travels with it.
    piece->length = numSamples;
    piece->isOutput = isOutput;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(piece));
    }
    changed.notify_all();
}

void Analysis::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        changed.wait(lock, [this] { return stopping || !queue.empty(); });
        // Reached only when stopping is set, and only once the queue has drained.
        if (queue.empty())
            return;
        auto piece = std::move(queue.front());
        queue.pop_front();
        // Covers the piece measured outside the lock, so finish does not return while the queue is
        // empty but the last piece is still being measured.
        busy = true;
        lock.unlock();
        measure(piece->samples, 0, piece->length, piece->isOutput);
        lock.lock();
        busy = false;
        spare.push_back(std::move(piece));
        // Wakes both an add waiting for a spare and a finish waiting for the worker to go idle.
        changed.notify_all();
    }
}

void Analysis::finish()
{
    if (thread.joinable())
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return queue.empty() && !busy; });
    }
    // The two spectrograms are made together, so testing one covers both.
    if (inputSpectrum)
    {
        inputSpectrum->finish();
        outputSpectrum->finish();
    }
}

/*
 * Wraps a libsoxr stream of 32-bit float split channels at very high quality on one thread.
 * process() feeds it, advancing through the input by the frames libsoxr reports used and growing
 * the output to hold what comes, and with last set drains what libsoxr still holds.
 */
#include "delivery/Resampler.h"
#include "files/Failure.h"

#include <cmath>

Resampler::Resampler(int numChannels, double fromRate, double toRate)
    : channels(numChannels), ratio(toRate / fromRate)
{
    soxr_error_t error = nullptr;
    const auto io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec(SOXR_VHQ, 0);
    const auto runtime = soxr_runtime_spec(1);
    // libsoxr reports failure as a non-null message in error.
    resampler = soxr_create(fromRate, toRate, (unsigned)channels, &error, &io, &quality, &runtime);
    if (error != nullptr)
        throw Failure(juce::String("cannot resample from ") + juce::String(fromRate) + " to " +
                      juce::String(toRate) + " Hz: " + error);
}

Resampler::~Resampler()
{
    soxr_delete(resampler);
}

int Resampler::process(const juce::AudioBuffer<float>& input, int start, int numFrames, bool last,
                       juce::AudioBuffer<float>& output)
{
    const float* in[2] = {};
    for (int c = 0; c < channels && numFrames > 0; ++c)
        in[c] = input.getReadPointer(c, start);
    int made = 0;
    size_t left = (size_t)numFrames;
    bool draining = last && numFrames == 0;
    for (;;)
    {
        // Room for the expected output plus a margin: 512 frames from 44100 to 48000 Hz ask for
        // ceil(557.3) + 1024 = 1582 frames.
        const int room = (int)std::ceil((double)left * ratio) + 1024;
        if (output.getNumSamples() < made + room)
            output.setSize(channels, made + room, true, false, true);
        float* out[2] = {};
        for (int c = 0; c < channels; ++c)
            out[c] = output.getWritePointer(c, made);
        size_t used = 0;
        size_t done = 0;
        // A null input tells libsoxr the input has ended so it releases what it holds; draining
        // repeats until a call makes nothing.
        if (const auto error = soxr_process(resampler, draining ? nullptr : static_cast<const void*>(in),
                                            draining ? 0 : left, &used, out, (size_t)room, &done))
            throw Failure(juce::String("resampling failed: ") + error);
        made += (int)done;
        if (draining)
        {
            if (done == 0)
                return made;
            continue;
        }
        for (int c = 0; c < channels; ++c)
            in[c] += used;
        left -= used;
        if (left == 0)
        {
            if (!last)
                return made;
            draining = true;
        }
    }
}

/*
 * Runs the last stages of a delivered signal in a fixed order: a gain, an optional pause expander
 * at the input rate, an optional change of rate, then an optional true-peak limiter at the output
 * rate whose delay is removed by dropping its first output frames. Each written frame goes to the
 * output file and, when one is given, to the meter. push() may come any number of times, then
 * finish() once, which drains the resampler and flushes the limiter with silence so that as many
 * frames are written as entered the limiter.
 */
#include "delivery/Finishing.h"
#include "audio/RenderBlock.h"
#include "compat/FrameworkCompat.h"

#include <cmath>

Finishing::Finishing(int numChannels, double inputRate, double outputRate, const Settings& settings,
                     OutputFile& out, LoudnessMeter* writtenMeter)
    : channels(numChannels), gain((float)std::pow(10.0, settings.gainDb / 20.0)), output(out),
      meter(writtenMeter)
{
    if (!compat::exactlyEqual(inputRate, outputRate))
        resampler = std::make_unique<Resampler>(channels, inputRate, outputRate);
    if (settings.expansion)
    {
        expander = std::make_unique<PauseExpander>();
        expander->prepare(inputRate, *settings.expansion);
    }
    if (settings.ceilingDbtp)
    {
        limiter = std::make_unique<TruePeakLimiter>();
        // limitAndWrite never hands it more than renderBlockSize frames at once.
        limiter->prepare(outputRate, channels, renderBlockSize * 2);
        limiter->setCeilingDb(*settings.ceilingDbtp);
        limiter->setMaxReductionDb(settings.maxLimitingDb);
        limiterDelayLeft = limiter->latencySamples();
    }
}

void Finishing::push(juce::AudioBuffer<float>& buffer, int numFrames)
{
    if (!compat::exactlyEqual(gain, 1.0f))
        buffer.applyGain(0, numFrames, gain);
    if (expander)
        expander->process(buffer.getArrayOfWritePointers(), channels, numFrames);
    if (resampler == nullptr)
    {
        limitAndWrite(buffer, numFrames);
        return;
    }
    // The resampler writes from the start of its own buffer, growing it; made follows the rate
    // ratio, not numFrames.
    const int made = resampler->process(buffer, 0, numFrames, false, resampled);
    limitAndWrite(resampled, made);
}

void Finishing::finish()
{
    if (resampler)
    {
        const int made = resampler->process(resampled, 0, 0, true, resampled);
        limitAndWrite(resampled, made);
    }
    if (!limiter)
        return;
    // The limiter's delay in silence brings out its last frames.
    juce::AudioBuffer<float> silence(channels, renderBlockSize);
    const juce::int64 audioFrames = framesIn;
    // With a 64-frame limiter delay and 1000 frames in, 936 are written by now, so one silent
    // piece of 64 pushes out the rest. If the audio was shorter than the delay, the drop still
    // owed is added so that the dropped frames are covered too.
    while (framesOut < audioFrames)
    {
        silence.clear();
        limitAndWrite(
            silence, (int)std::min<juce::int64>(renderBlockSize, audioFrames - framesOut + limiterDelayLeft));
    }
}

void Finishing::limitAndWrite(juce::AudioBuffer<float>& buffer, int numFrames)
{
    if (!limiter)
    {
        write(buffer, 0, numFrames);
        return;
    }
    for (int start = 0; start < numFrames; start += renderBlockSize)
    {
        const int n = std::min(renderBlockSize, numFrames - start);
        float* channelsAt[2] = {};
        for (int c = 0; c < channels; ++c)
            channelsAt[c] = buffer.getWritePointer(c, start);
        limiter->process(channelsAt, n);
        framesIn += n;
        // Only the limiter's first latencySamples output frames are dropped, spread over as many
        // blocks as it takes.
        const int skip = (int)std::min<juce::int64>(limiterDelayLeft, n);
        limiterDelayLeft -= skip;
        write(buffer, start + skip, n - skip);
    }
}

void Finishing::write(const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    if (numFrames <= 0)
        return;
    output.write(buffer, start, numFrames);
    if (meter != nullptr)
        meter->add(buffer, start, numFrames);
    framesOut += numFrames;
}

#include "render/Stages.h"

#include "audio/RenderBlock.h"
#include "files/Failure.h"

#include "dsp/HumCanceller.h"
#include "dsp/InputRange.h"
#include "dsp/NoiseProfile.h"
#include "dsp/NoiseRemover.h"

#include <algorithm>

namespace
{
// Replaces the first `length` samples of each channel that carry no audio with silence; returns
// how many there were.
int silenceOutOfRange(juce::AudioBuffer<float>& buffer, int length)
{
    int count = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer(c);
        for (int i = 0; i < length; ++i)
        {
            count += isOutOfRange(samples[i]) ? 1 : 0;
            samples[i] = inRangeOrSilence(samples[i]);
        }
    }
    return count;
}

// Input samples made safe (those that carry no audio become silence, and are counted) and measured.
void takeInput(juce::AudioBuffer<float>& view, int numSamples, Analysis& analysis, FileReport& report)
{
    report.outOfRangeSamples += silenceOutOfRange(view, numSamples);
    analysis.addInput(view, 0, numSamples);
}

// Set up as a host would: bus layout matching the file, then prepare. Returns the latency to drop.
int prepareProcessor(QuillonVoiceProcessor& processor, const AudioInput& input, const RenderPlan& plan,
                     const juce::String& inputName)
{
    const auto set = input.channels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!processor.setBusesLayout(layout))
        throw Failure(inputName + ": the processor refused a " + set.getDescription() + " layout");
    processor.prepareToPlay(input.sampleRate(), renderBlockSize);
    return plan.analyzeOnly ? 0 : processor.getLatencySamples();
}

// Read: the block of input at `position`, then silence past its end (`length` is set once the end
// is seen); samples that carry no audio become silence. Returns the block's length, 0 past the end.
int readBlock(AudioInput& input, juce::AudioBuffer<float>& block, juce::int64 position, int latency,
              juce::int64& length, Analysis& analysis, FileProgress& progress, FileReport& report)
{
    int fromInput = 0;
    if (length < 0)
    {
        fromInput = readFully(input, block, renderBlockSize);
        if (fromInput < renderBlockSize)
            length = position + fromInput;
    }
    const int blockLength = length < 0
                                ? renderBlockSize
                                : (int)std::min<juce::int64>(renderBlockSize, length + latency - position);
    if (blockLength <= 0)
        return 0;
    juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), block.getNumChannels(), blockLength);
    for (int c = 0; c < view.getNumChannels(); ++c)
        view.clear(c, fromInput, blockLength - fromInput);
    takeInput(view, fromInput, analysis, report);
    progress.done = position + fromInput;
    return blockLength;
}

// Clean: a block through the processor. `outStart` is the output index of its first sample; what
// falls in 0..length (the length once known) goes on to the chain's output.
void cleanBlock(QuillonVoiceProcessor& processor, juce::AudioBuffer<float>& block, juce::int64 outStart,
                juce::int64 length, ChainOutput& chain, Analysis& analysis)
{
    juce::MidiBuffer midi;
    processor.processBlock(block, midi);
    const int blockLength = block.getNumSamples();
    const int skip = (int)juce::jlimit<juce::int64>(0, blockLength, -outStart);
    const juce::int64 end = length < 0 ? outStart + blockLength : length;
    const int keep = (int)juce::jlimit<juce::int64>(0, blockLength - skip, end - (outStart + skip));
    if (keep > 0)
        chain.take(block, skip, keep, analysis);
}

// The remover's noise: the profile's, or, where the recording's pauses are digital silence, which
// teach nothing, the noise followed as it comes.
void useProfile(NoiseRemover& remover, std::vector<float> noise)
{
    if (std::all_of(noise.begin(), noise.end(), [](float power) { return power <= 0.0f; }))
        noise.clear();
    remover.setNoiseProfile(noise);
}

// Read, when the noise is to be removed: the whole input, made safe and measured, learnt from (the
// hum canceller its hum, the remover its noise) and kept in `copy` for the cleaning pass. Returns its
// length.
juce::int64 readToLearn(AudioInput& input, ScratchAudio& copy, HumCanceller& hum, NoiseRemover& remover,
                        Analysis& analysis, FileProgress& progress, const std::atomic<bool>& cancel,
                        FileReport& report)
{
    NoiseProfile profile(input.sampleRate(), input.channels());
    juce::AudioBuffer<float> block(input.channels(), renderBlockSize);
    juce::int64 length = 0;
    while (const int n = readFully(input, block, renderBlockSize))
    {
        stopIfCancelled(cancel, report.input);
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), block.getNumChannels(), n);
        takeInput(view, n, analysis, report);
        profile.add(view.getArrayOfReadPointers(), n);
        hum.learn(view.getArrayOfReadPointers(), n);
        copy.append(view, 0, n);
        length += n;
        progress.done = length / secondPassShare;
    }
    useProfile(remover, profile.meanNoisePower());
    return length;
}

// The copy read again from its start, block by block, into `use(block, length)`.
template <typename Use>
void readCopy(ScratchAudio& copy, int channels, const std::atomic<bool>& cancel, const FileReport& report,
              Use&& use)
{
    juce::AudioBuffer<float> block(channels, renderBlockSize);
    copy.rewind();
    while (const int n = copy.read(block, renderBlockSize))
    {
        stopIfCancelled(cancel, report.input);
        use(block, n);
    }
}

// With hum found, the canceller learns its period again along the hum's phase as found.
void relearnHum(ScratchAudio& copy, HumCanceller& hum, int channels, const std::atomic<bool>& cancel,
                const FileReport& report)
{
    readCopy(copy, channels, cancel, report,
             [&](const juce::AudioBuffer<float>& block, int n)
             { hum.learn(block.getArrayOfReadPointers(), n); });
}

// With hum to remove, the remover's noise is what is left once the canceller has taken the hum, less
// the quieter copy of the hum that the canceller leaves on purpose (the remover would take that much
// further than the noise it removes): the copy is read once more through a copy of the canceller
// (the cleaning pass then starts where it does). The copy's power is taken out twice over, since the
// profile's frames meet the hum at other phases (its bins' powers spread by a few dB).
void learnNoiseWithoutHum(ScratchAudio& copy, const HumCanceller& hum, NoiseRemover& remover,
                          double sampleRate, int channels, const std::atomic<bool>& cancel,
                          const FileReport& report)
{
    HumCanceller trial = hum;
    NoiseProfile profile(sampleRate, channels);
    readCopy(copy, channels, cancel, report,
             [&](juce::AudioBuffer<float>& block, int n)
             {
                 trial.process(block.getArrayOfWritePointers(), channels, n);
                 profile.add(block.getArrayOfReadPointers(), n);
             });
    std::vector<float> left((size_t)sampleRate);
    hum.humLeft(left.data(), (int)left.size());
    NoiseProfile leftProfile(sampleRate, 1);
    const float* leftChannels[] = {left.data()};
    leftProfile.add(leftChannels, (int)left.size());
    const auto leftPower = leftProfile.meanNoisePower(1.0);
    auto noise = profile.meanNoisePower();
    for (size_t b = 0; b < noise.size(); ++b)
        noise[b] = std::max(0.0f, noise[b] - 2.0f * leftPower[b]);
    useProfile(remover, noise);
}

// Read, learn and clean: the input read whole first, then its copy through the hum canceller, the
// noise remover and the processor, the last two delaying it by their latency.
juce::int64 learnAndClean(QuillonVoiceProcessor& processor, AudioInput& input, const RenderPlan& plan,
                          ChainOutput& chain, Analysis& analysis, FileProgress& progress,
                          const std::atomic<bool>& cancel, FileReport& report)
{
    const int channels = input.channels();
    HumCanceller hum;
    hum.prepare(input.sampleRate(), channels);
    hum.setAmount(*plan.denoise);
    NoiseRemover remover;
    remover.prepare(input.sampleRate(), channels);
    remover.setAmount(*plan.denoise);
    ScratchAudio copy(plan.scratchFolder, channels);
    const auto length = readToLearn(input, copy, hum, remover, analysis, progress, cancel, report);
    if (hum.findHum())
        relearnHum(copy, hum, channels, cancel, report);
    if (hum.finishLearning() > 0.0)
        learnNoiseWithoutHum(copy, hum, remover, input.sampleRate(), channels, cancel, report);
    const int latency = prepareProcessor(processor, input, plan, report.input) + remover.latency();
    juce::AudioBuffer<float> block(channels, renderBlockSize);
    copy.rewind();
    for (juce::int64 position = 0; position < length + latency; position += renderBlockSize)
    {
        stopIfCancelled(cancel, report.input);
        const int blockLength = (int)std::min<juce::int64>(renderBlockSize, length + latency - position);
        const int fromCopy = copy.read(block, blockLength);
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), channels, blockLength);
        for (int c = 0; c < channels; ++c)
            view.clear(c, fromCopy, blockLength - fromCopy);
        hum.process(view.getArrayOfWritePointers(), channels, fromCopy); // not the silence after it
        remover.process(view.getArrayOfWritePointers(), channels, blockLength);
        cleanBlock(processor, view, position - latency, length, chain, analysis);
        progress.done = length / secondPassShare + std::min(position + blockLength, length);
    }
    return length;
}
} // namespace

void stopIfCancelled(const std::atomic<bool>& cancel, const juce::String& inputName)
{
    if (cancel.load(std::memory_order_relaxed))
        throw Failure(inputName + ": interrupted");
}

ChainOutput::ChainOutput(const RenderJob& job, const RenderPlan& plan, int channels, double rate)
{
    if (plan.direct)
        output = std::make_unique<OutputFile>(job.output, plan.output, plan.tags);
    else if (plan.delivering)
        scratch = std::make_unique<ScratchAudio>(plan.scratchFolder, channels);
    else if (!plan.analyzeOnly)
    {
        output = std::make_unique<OutputFile>(job.output, plan.output, plan.tags);
        writtenMeter = std::make_unique<LoudnessMeter>(channels, plan.output.rate);
        finishing = std::make_unique<Finishing>(channels, rate, plan.output.rate, Finishing::Settings{},
                                                *output, writtenMeter.get());
    }
}

void ChainOutput::take(juce::AudioBuffer<float>& block, int skip, int keep, Analysis& analysis)
{
    if (finishing)
    {
        juce::AudioBuffer<float> kept(block.getArrayOfWritePointers() + 0, block.getNumChannels(), skip,
                                      keep);
        finishing->push(kept, keep);
        return;
    }
    if (scratch)
        scratch->append(block, skip, keep);
    else
        output->write(block, skip, keep);
    analysis.addOutput(block, skip, keep); // with a second pass: the processed audio, before the gain
}

namespace
{
// The processor sees the input followed by `latency` samples of silence; its first `latency`
// output samples are dropped, so the output lines up with the input and has its length.
juce::int64 readAndCleanInOnePass(QuillonVoiceProcessor& processor, AudioInput& input, const RenderPlan& plan,
                                  ChainOutput& chain, Analysis& analysis, FileProgress& progress,
                                  const std::atomic<bool>& cancel, FileReport& report)
{
    const int latency = prepareProcessor(processor, input, plan, report.input);
    juce::AudioBuffer<float> block(input.channels(), renderBlockSize);
    juce::int64 length = -1; // known once the input has ended
    for (juce::int64 position = 0; length < 0 || position < length + latency; position += renderBlockSize)
    {
        stopIfCancelled(cancel, report.input);
        const int blockLength =
            readBlock(input, block, position, latency, length, analysis, progress, report);
        if (blockLength == 0)
            break;
        if (plan.analyzeOnly)
            continue;
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), block.getNumChannels(), blockLength);
        cleanBlock(processor, view, position - latency, length, chain, analysis);
    }
    return length;
}
} // namespace

juce::int64 readAndClean(QuillonVoiceProcessor& processor, AudioInput& input, const RenderPlan& plan,
                         ChainOutput& chain, Analysis& analysis, FileProgress& progress,
                         const std::atomic<bool>& cancel, FileReport& report)
{
    const auto length =
        plan.denoise
            ? learnAndClean(processor, input, plan, chain, analysis, progress, cancel, report)
            : readAndCleanInOnePass(processor, input, plan, chain, analysis, progress, cancel, report);
    analysis.finish();
    report.notes.addArray(input.warnings());
    return length;
}

#include "Render.h"
#include "Analysis.h"
#include "AudioInput.h"
#include "Failure.h"
#include "Finishing.h"
#include "Folders.h"
#include "OutputRecord.h"
#include "Picture.h"
#include "Report.h"
#include "ScratchAudio.h"
#include "Temporaries.h"

#include "dsp/InputRange.h"

#include <cmath>

namespace
{
constexpr int deliveryAttempts = 5;
constexpr double aimWithinLu = 0.2; // tighter than the target's tolerance, for the encoders' drift
constexpr double truePeakStepDb = 0.05;
constexpr double meterToleranceDb = 0.02; // how far true-peak meters' interpolators may differ
constexpr double headroomWorthTakingDb = 0.3;
constexpr double quietestDeliverable = -70.0; // LUFS or dB RMS

SampleDepth chooseDepth(const AudioInput& input, const SoundFormat& format, std::optional<int> requested)
{
    const auto possible = format.depths();
    if (possible.isEmpty())
        return {};
    if (requested)
        return depthForBits(*requested);
    const auto depth = input.depth().bits == 64 ? SampleDepth{32, true} : input.depth();
    return possible.contains(depth) ? depth : SampleDepth{24, false};
}

int chooseRate(const AudioInput& input, const SoundFormat& format, std::optional<int> requested)
{
    if (!requested)
        return format.rateFor((int)input.sampleRate());
    if (!format.rates.isEmpty() && !format.rates.contains(*requested))
    {
        juce::StringArray rates;
        for (const int rate : format.rates)
            rates.add(juce::String(rate));
        throw Failure(juce::String(format.name) + " is written at " + rates.joinIntoString(", ") +
                      " Hz, not " + juce::String(*requested));
    }
    return *requested;
}

Tags outputTags(const AudioInput& input, const RenderOptions& options, const SoundFormat& format,
                int outputRate, juce::StringArray& notes)
{
    Tags tags = input.tags();
    for (const auto& [key, value] : options.tags)
    {
        tags.text[key] = value;
        if (!format.tags().contains(key))
            notes.add("--tag " + key + ": " + format.name + " files keep no " + key + " tag; dropped");
    }
    if (tags.broadcast && outputRate != (int)input.sampleRate())
        rescaleTimeReference(*tags.broadcast, input.sampleRate(), outputRate);
    return tags;
}

// Fills the buffer from the input up to `numFrames`; fewer only at its end.
int readFully(AudioInput& input, juce::AudioBuffer<float>& buffer, int numFrames)
{
    int got = 0;
    while (got < numFrames)
    {
        const int n = input.read(buffer, got, numFrames - got);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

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

// The levels of a written file, decoded as a reader sees it; `name` is the output's own name.
Levels measureFile(const juce::File& file, const juce::String& name, Spectrogram* spectrum)
{
    AudioInput written(name, file);
    LoudnessMeter meter(written.channels(), written.sampleRate());
    juce::AudioBuffer<float> block(written.channels(), renderBlockSize);
    while (const int n = readFully(written, block, renderBlockSize))
    {
        meter.add(block, 0, n);
        if (spectrum != nullptr)
            spectrum->add(block, 0, n);
    }
    if (spectrum != nullptr)
        spectrum->finish();
    return meter.result();
}
} // namespace

Renderer::Renderer(const juce::MemoryBlock& settings)
{
    processor->setStateInformation(settings.getData(), (int)settings.getSize());
    processor->setNonRealtime(true);
}

FileReport Renderer::render(const RenderJob& job, const RenderOptions& options, FileProgress& progress,
                            const std::atomic<bool>& cancel)
{
    FileReport report;
    report.input = job.inputName;
    report.output = job.toStandardOutput ? juce::String("-") : job.output.getFullPathName();
    if (job.picture != juce::File())
        report.picture = job.picture.getFullPathName();
    report.analyzed = options.analyzeOnly;
    report.notes = options.notes;
    progress.stage = 1;
    try
    {
        renderOrThrow(job, options, progress, cancel, report);
        report.ok = true;
    }
    catch (const Failure& failure)
    {
        report.error = failure.what();
    }
    catch (const std::exception& e)
    {
        report.error = job.inputName + ": " + e.what();
    }
    progress.stage = 2;
    return report;
}

void Renderer::renderOrThrow(const RenderJob& job, const RenderOptions& options, FileProgress& progress,
                             const std::atomic<bool>& cancel, FileReport& report)
{
    const auto& name = job.inputName;
    if (name != "-")
    {
        if (job.input.isDirectory())
            throw Failure(name + ": is a folder, not an audio file");
        if (!job.input.existsAsFile())
            throw Failure(name + ": no such file");
        if (job.output == job.input)
            throw Failure(name + ": the output would replace the input");
    }
    // An output of an earlier --skip-existing run is this run's to redo, unless it is complete.
    bool replace = options.force;
    if (options.skipExisting && job.output != juce::File())
    {
        if (auto earlier = completedReport(job, options.runKey))
        {
            report.skipped = true;
            report.earlier = *earlier;
            report.seconds = (*earlier)["seconds"];
            progress.done = progress.total = 1;
            return;
        }
        replace = replace || mayReplace(job);
        if (!replace && job.output.exists())
            throw Failure(job.output.getFullPathName() +
                          " exists and is not what an earlier --skip-existing run "
                          "made of " +
                          name + " (another file, or changed since); use --force to replace it");
    }
    if (job.makeFolder)
        makeFolders(job.output.getParentDirectory());
    if (job.output != juce::File())
        AtomicOutput::checkFree(job.output, replace);
    if (job.picture != juce::File())
        AtomicOutput::checkFree(job.picture, options.force);

    AudioInput input(name, job.input);
    const int channels = input.channels();
    const double rate = input.sampleRate();
    report.sampleRate = rate;
    report.channels = channels;
    report.inputFormat = input.formatName();
    progress.sampleRate = rate;

    const SoundFormat* format = options.format;
    if (job.output != juce::File())
        format = findFormat(job.output.getFileExtension().trimCharactersAtStart("."));
    const bool analyzeOnly = options.analyzeOnly;
    OutputPlan plan;
    if (!analyzeOnly)
    {
        if (format == nullptr)
            throw Failure(report.output + ": unknown output format");
        const int outputRate = chooseRate(input, *format, options.rate);
        plan = {format, chooseDepth(input, *format, options.bits), outputRate, channels,
                input.length() < 0 ? -1
                                   : (juce::int64)std::llround((double)input.length() * outputRate / rate)};
        report.format = format->name;
        report.depth = plan.depth;
        report.outputRate = plan.rate;
    }
    const auto tags = analyzeOnly ? Tags{} : outputTags(input, options, *format, plan.rate, report.notes);

    const bool delivering = options.delivery.has_value();
    const bool direct = !analyzeOnly && !delivering && plan.rate == (int)rate;
    const juce::int64 knownLength = input.length();
    progress.total = knownLength > 0 ? knownLength + (delivering ? knownLength / secondPassShare : 0) : 0;

    const bool drawing = job.picture != juce::File();
    if (drawing && knownLength < 0)
        throw Failure(name +
                      ": --picture needs an input whose length is known (a file, or standard input in a "
                      "format that is read whole)");
    Analysis analysis(channels, rate, knownLength, drawing, options.analysisThread);

    // What the chain's output goes into: the file (as it is), scratch audio for a second pass, or
    // the finishing stages for another rate.
    std::unique_ptr<OutputFile> output;
    std::unique_ptr<ScratchAudio> scratch;
    std::unique_ptr<LoudnessMeter> writtenMeter;
    std::unique_ptr<Finishing> finishing;
    if (direct)
        output = std::make_unique<OutputFile>(job.output, plan, tags);
    else if (delivering)
        scratch = std::make_unique<ScratchAudio>(
            job.output != juce::File() ? job.output.getParentDirectory() : scratchFolder(), channels);
    else if (!analyzeOnly)
    {
        output = std::make_unique<OutputFile>(job.output, plan, tags);
        writtenMeter = std::make_unique<LoudnessMeter>(channels, plan.rate);
        finishing = std::make_unique<Finishing>(channels, rate, plan.rate, Finishing::Settings{}, *output,
                                                writtenMeter.get());
    }

    // Set up as a host would: bus layout matching the file, then prepare.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!processor->setBusesLayout(layout))
        throw Failure(name + ": the processor refused a " + set.getDescription() + " layout");
    processor->prepareToPlay(rate, renderBlockSize);
    const int latency = analyzeOnly ? 0 : processor->getLatencySamples();

    // The processor sees the input followed by `latency` samples of silence; its first `latency`
    // output samples are dropped, so the output lines up with the input and has its length.
    juce::AudioBuffer<float> block(channels, renderBlockSize);
    juce::MidiBuffer midi;
    juce::int64 length = -1; // known once the input has ended
    for (juce::int64 position = 0; length < 0 || position < length + latency; position += renderBlockSize)
    {
        if (cancel.load(std::memory_order_relaxed))
            throw Failure(name + ": interrupted");

        int fromInput = 0;
        if (length < 0)
        {
            fromInput = readFully(input, block, renderBlockSize);
            if (fromInput < renderBlockSize)
                length = position + fromInput;
        }
        const int blockLength =
            length < 0 ? renderBlockSize
                       : (int)std::min<juce::int64>(renderBlockSize, length + latency - position);
        if (blockLength <= 0)
            break;
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), channels, blockLength);
        for (int c = 0; c < channels; ++c)
            view.clear(c, fromInput, blockLength - fromInput);
        report.outOfRangeSamples += silenceOutOfRange(view, fromInput);
        analysis.addInput(view, 0, fromInput);
        progress.done = position + fromInput;
        if (analyzeOnly)
            continue;

        processor->processBlock(view, midi);

        // Output index of this block's first sample; keep what falls in 0..length.
        const juce::int64 outStart = position - latency;
        const int skip = (int)juce::jlimit<juce::int64>(0, blockLength, -outStart);
        const juce::int64 end = length < 0 ? outStart + blockLength : length;
        const int keep = (int)juce::jlimit<juce::int64>(0, blockLength - skip, end - (outStart + skip));
        if (keep <= 0)
            continue;
        if (direct)
        {
            output->write(view, skip, keep);
            analysis.addOutput(view, skip, keep);
        }
        else if (scratch)
        {
            scratch->append(view, skip, keep);
            analysis.addOutput(view, skip, keep); // the processed audio, before the gain
        }
        else
        {
            juce::AudioBuffer<float> kept(view.getArrayOfWritePointers() + 0, channels, skip, keep);
            finishing->push(kept, keep);
        }
    }
    analysis.finish();
    report.seconds = (double)length / rate;
    report.before = analysis.before();
    std::unique_ptr<Spectrogram> writtenSpectrum;
    if (analyzeOnly)
    {
        report.after = report.before;
        progress.done = progress.total = std::max<juce::int64>(length, 1);
    }
    else if (direct)
    {
        output->close();
        report.after = analysis.after();
    }
    else if (finishing)
    {
        finishing->finish();
        output->close();
        report.after = writtenMeter->result();
        if (drawing && output->writtenFile() != juce::File())
        {
            writtenSpectrum = std::make_unique<Spectrogram>(
                (juce::int64)std::llround((double)length * plan.rate / rate), plan.rate);
            measureFile(output->writtenFile(), report.output, writtenSpectrum.get());
        }
    }
    else
    {
        // Second pass: the gain that reaches the target, the ceiling held by the limiter, checked
        // on the written file (decoded, for lossy formats) and done again closer if it missed.
        const auto& target = *options.delivery;
        const Levels processed = analysis.after();
        const double goal = target.loudnessFor(channels);
        const double level = levelFor(target, processed);
        DeliveryResult result;
        result.target = target.name;
        // Below BS.1770's absolute gate there is nothing to deliver: silence, or hiss that a gain
        // would only make loud.
        const bool measurable = level > quietestDeliverable;
        if (!measurable)
            result.note = "the processed audio is silent, too quiet (under " +
                          juce::String(quietestDeliverable, 0) +
                          " dB) or shorter than 0.4 s: its level cannot be set, so it is left as it is";
        double gainDb = measurable ? goal - level : 0.0;
        double limiterCeiling = target.ceilingDbtp;
        bool capped = false;
        // Keeps the limiting within its cap: past it, the level gives way, never the ceiling.
        auto holdCap = [&]
        {
            const double needed =
                processed.truePeakDb + gainDb - (limiterCeiling - TruePeakLimiter::safetyMarginDb);
            capped = std::isfinite(needed) && needed > target.maxLimitingDb;
            if (capped)
                gainDb -= needed - target.maxLimitingDb;
        };
        holdCap();

        const juce::int64 outputLength = (juce::int64)std::llround((double)length * plan.rate / rate);
        for (int attempt = 1;; ++attempt)
        {
            // Standard output too is written whole first, so that what goes out is what was checked.
            output = std::make_unique<OutputFile>(job.output, plan, tags, OutputFile::Stdout::staged);
            Finishing pass(channels, rate, plan.rate, {gainDb, limiterCeiling, target.maxLimitingDb}, *output,
                           nullptr);
            scratch->rewind();
            juce::int64 passed = 0;
            while (const int n = scratch->read(block, renderBlockSize))
            {
                if (cancel.load(std::memory_order_relaxed))
                    throw Failure(name + ": interrupted");
                pass.push(block, n);
                passed += n;
                progress.done = length + std::min(passed, length) / secondPassShare;
            }
            pass.finish();
            output->close();
            result.gainDb = gainDb;
            result.limitingDb = std::max(0.0, pass.limitingDb());

            const auto written = output->writtenFile();
            if (drawing)
                writtenSpectrum = std::make_unique<Spectrogram>(outputLength, plan.rate);
            report.after = measureFile(written, report.output, writtenSpectrum.get());

            // Encoders add peaks of their own and limiting takes a little loudness: both are
            // measured on the file and taken back in the next pass.
            const double over = report.after.truePeakDb + meterToleranceDb - target.ceilingDbtp;
            const double off = goal - levelFor(target, report.after);
            const bool levelSettled =
                !measurable || !std::isfinite(off) || std::abs(off) <= aimWithinLu || (capped && off > 0.0);
            // At the cap, headroom that the encoder no longer needs is taken back as level.
            const bool headroomLeft =
                capped && over < -headroomWorthTakingDb && limiterCeiling < target.ceilingDbtp;
            result.shortfallDb = capped && off > 0.0 ? off : 0.0;
            if (attempt == deliveryAttempts || (over <= 0.0 && levelSettled && !headroomLeft))
                break;
            if (over > 0.0)
                limiterCeiling -= over + truePeakStepDb;
            else if (headroomLeft)
                limiterCeiling = std::min(target.ceilingDbtp, limiterCeiling - over - truePeakStepDb);
            if (!levelSettled)
                gainDb += off;
            holdCap();
        }
        result.checks = checkTarget(target, channels, report.after);
        report.delivery = result;
        progress.done = progress.total.load();
    }
    if (output)
        report.notes.addArray(output->warnings());

    std::unique_ptr<AtomicOutput> pictureOutput;
    if (drawing)
    {
        const Spectrogram* after = writtenSpectrum ? writtenSpectrum.get() : analysis.spectrumAfter();
        const auto image = drawBeforeAfter(*analysis.spectrumBefore(), analyzeOnly ? nullptr : after,
                                           {job.input.getFileName(),
                                            analyzeOnly ? juce::String("input") : options.settingsName,
                                            report.before, report.after});
        pictureOutput = std::make_unique<AtomicOutput>(job.picture);
        const bool written = juce::PNGImageFormat().writeImageToStream(image, *pictureOutput->takeStream());
        pictureOutput->check();
        if (!written)
            throw Failure("cannot write " + report.picture);
    }

    // The picture's target is checked again before the audio replaces anything, so that a picture
    // that cannot be placed does not leave the audio replaced by a failed run.
    if (pictureOutput)
        AtomicOutput::checkFree(job.picture, options.force);
    if (output)
    {
        const bool recording = options.skipExisting && job.output != juce::File();
        if (recording)
        {
            auto done = report;
            done.ok = true;
            writeRecord(job, output->writtenFile(), options.runKey, jsonFileReport(done));
        }
        try
        {
            output->commit(replace);
        }
        catch (const Failure&)
        {
            // A record of a file that did not become the output must not make a stranger's file
            // (one that appeared meanwhile) ours to replace.
            if (recording && !replace)
                recordFor(job.output).deleteFile();
            throw;
        }
    }
    if (pictureOutput)
        pictureOutput->commit(options.force);
}

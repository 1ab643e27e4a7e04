#include "Render.h"
#include "Analysis.h"
#include "AtomicOutput.h"
#include "Failure.h"
#include "Picture.h"

#include "dsp/InputRange.h"

namespace
{
constexpr int flacCompression = 5;
constexpr int vorbisQuality = 6; // about 192 kbps for stereo

bool isLossy(const juce::AudioFormatReader& reader)
{
    return reader.getFormatName().containsIgnoreCase("vorbis");
}

int chooseBits(const juce::AudioFormatReader& reader, const juce::String& extension,
               std::optional<int> requested)
{
    const auto possible = bitDepthsFor(extension);
    if (possible.isEmpty())
        return 16; // the lossy writer ignores it
    if (requested)
        return *requested;
    const int input = (int)reader.bitsPerSample;
    return !isLossy(reader) && possible.contains(input) ? input : 24;
}

juce::String formatName(const juce::String& extension)
{
    if (extension == "wav")
        return "WAV";
    if (extension == "aiff" || extension == "aif")
        return "AIFF";
    if (extension == "flac")
        return "FLAC";
    return "Ogg Vorbis";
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
} // namespace

juce::Array<int> bitDepthsFor(const juce::String& extension)
{
    if (extension == "wav")
        return {16, 24, 32};
    if (extension == "aiff" || extension == "aif" || extension == "flac")
        return {16, 24};
    return {};
}

Renderer::Renderer(const juce::MemoryBlock& settings)
{
    formats.registerBasicFormats();
    processor->setStateInformation(settings.getData(), (int)settings.getSize());
    processor->setNonRealtime(true);
}

FileReport Renderer::render(const RenderJob& job, const RenderOptions& options, FileProgress& progress,
                            const std::atomic<bool>& cancel)
{
    FileReport report;
    report.input = job.inputName;
    report.output = job.output.getFullPathName();
    if (job.picture != juce::File())
        report.picture = job.picture.getFullPathName();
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
    if (job.input.isDirectory())
        throw Failure(name + ": is a folder, not an audio file");
    if (!job.input.existsAsFile())
        throw Failure(name + ": no such file");
    if (job.output == job.input)
        throw Failure(name + ": the output would replace the input");

    AtomicOutput::checkFree(job.output, options.force);
    if (job.picture != juce::File())
        AtomicOutput::checkFree(job.picture, options.force);

    auto stream = std::make_unique<juce::FileInputStream>(job.input);
    if (stream->failedToOpen())
        throw Failure(name + ": cannot read: " + stream->getStatus().getErrorMessage());
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(std::move(stream)));
    if (reader == nullptr)
        throw Failure(name + ": not a WAV, AIFF, FLAC or Ogg Vorbis file, or damaged");

    const int channels = (int)reader->numChannels;
    const double rate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;
    if (channels != 1 && channels != 2)
        throw Failure(name + ": has " + juce::String(channels) +
                      " channels; only mono and stereo are supported");
    if (!(rate >= 8000.0 && rate <= 384000.0) || length < 0)
        throw Failure(name + ": damaged header (sample rate " + juce::String(rate) + " Hz)");

    // Uncompressed audio whose header promises more than the file holds was cut short; the
    // framework's readers would fill the rest with silence.
    const auto formatOfInput = reader->getFormatName();
    if ((formatOfInput.startsWith("WAV") || formatOfInput.startsWith("AIFF")) &&
        length * channels * (juce::int64)(reader->bitsPerSample / 8) > job.input.getSize())
        throw Failure(name + ": damaged or cut short (the header promises " +
                      juce::String((double)length / rate, 1) + " s, the file holds less)");

    const auto extension = job.output.getFileExtension().trimCharactersAtStart(".").toLowerCase();
    auto* format = formats.findFormatForFileExtension(extension);
    if (format == nullptr)
        throw Failure(job.output.getFullPathName() + ": unknown output format");
    const int bits = chooseBits(*reader, extension, options.bits);

    report.seconds = (double)length / rate;
    report.sampleRate = rate;
    report.channels = channels;
    report.bits = bitDepthsFor(extension).isEmpty() ? 0 : bits;
    report.format = formatName(extension);
    progress.sampleRate = rate;
    progress.total = length;

    AtomicOutput output(job.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto out = output.takeStream();
        writer.reset(format->createWriterFor(out.get(), rate, (unsigned)channels, bits, {},
                                             extension == "ogg" ? vorbisQuality : flacCompression));
        if (writer == nullptr)
            throw Failure("cannot write " + report.format + " at " + juce::String(rate) + " Hz, " +
                          juce::String(channels) + " channel(s), " + juce::String(bits) +
                          " bits: " + report.output);
        out.release(); // NOLINT(bugprone-unused-return-value): the writer owns it now
    }

    // Set up as a host would: bus layout matching the file, then prepare.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!processor->setBusesLayout(layout))
        throw Failure(name + ": the processor refused a " + set.getDescription() + " layout");
    processor->prepareToPlay(rate, renderBlockSize);
    const int latency = processor->getLatencySamples();

    Analysis analysis(channels, rate, length, job.picture != juce::File(), options.analysisThread);

    // The processor sees the file followed by `latency` samples of silence; its first `latency`
    // output samples are dropped, so the output lines up with the input and has its length.
    juce::AudioBuffer<float> block(channels, renderBlockSize);
    juce::MidiBuffer midi;
    const juce::int64 streamLength = length + latency;
    for (juce::int64 position = 0; position < streamLength; position += renderBlockSize)
    {
        if (cancel.load(std::memory_order_relaxed))
            throw Failure(name + ": interrupted");

        const int blockLength = (int)std::min<juce::int64>(renderBlockSize, streamLength - position);
        const int fromFile = (int)juce::jlimit<juce::int64>(0, blockLength, length - position);
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), channels, blockLength);
        if (fromFile > 0 && !reader->read(&view, 0, fromFile, position, true, true))
            throw Failure(name + ": read error");
        for (int c = 0; c < channels; ++c)
            view.clear(c, fromFile, blockLength - fromFile);
        report.outOfRangeSamples += silenceOutOfRange(view, fromFile);

        analysis.addInput(view, 0, fromFile);

        processor->processBlock(view, midi);

        // Output index of this block's first sample; keep what falls in 0..length.
        const juce::int64 outStart = position - latency;
        const int skip = (int)juce::jlimit<juce::int64>(0, blockLength, -outStart);
        const int keep = (int)juce::jlimit<juce::int64>(0, blockLength - skip, length - (outStart + skip));
        if (keep > 0)
        {
            const bool written = writer->writeFromAudioSampleBuffer(view, skip, keep);
            output.check();
            if (!written)
                throw Failure("cannot write " + report.output);
            analysis.addOutput(view, skip, keep);
        }
        progress.done = std::min(length, position + blockLength);
    }
    writer.reset(); // writes the last data and completes the header
    output.check();

    analysis.finish();
    report.before = analysis.before();
    report.after = analysis.after();

    std::unique_ptr<AtomicOutput> pictureOutput;
    if (job.picture != juce::File())
    {
        const auto image =
            drawBeforeAfter(*analysis.spectrumBefore(), *analysis.spectrumAfter(),
                            {job.input.getFileName(), options.settingsName, report.before, report.after});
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
    output.commit(options.force);
    if (pictureOutput)
        pictureOutput->commit(options.force);
}

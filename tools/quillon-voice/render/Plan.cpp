#include "render/Stages.h"

#include "files/Failure.h"
#include "files/Folders.h"
#include "files/Temporaries.h"
#include "render/OutputRecord.h"

#include <cmath>

namespace
{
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

void checkInput(const RenderJob& job)
{
    const auto& name = job.inputName;
    if (name == "-")
        return;
    if (job.input.isDirectory())
        throw Failure(name + ": is a folder, not an audio file");
    if (!job.input.existsAsFile())
        throw Failure(name + ": no such file");
    if (job.output == job.input)
        throw Failure(name + ": the output would replace the input");
}

// The output's format, depth, rate and length, as the report tells them.
OutputPlan planOutput(const RenderJob& job, const RenderOptions& options, const AudioInput& input,
                      FileReport& report)
{
    const SoundFormat* format = options.format;
    if (job.output != juce::File())
        format = findFormat(job.output.getFileExtension().trimCharactersAtStart("."));
    if (format == nullptr)
        throw Failure(report.output + ": unknown output format");
    const int outputRate = chooseRate(input, *format, options.rate);
    const double rate = input.sampleRate();
    if (const auto problem = encodingProblem(*format, options.encoding); problem.isNotEmpty())
        throw Failure(report.output + ": " + problem);
    const OutputPlan plan{
        format,
        chooseDepth(input, *format, options.bits),
        outputRate,
        input.channels(),
        input.length() < 0 ? -1 : (juce::int64)std::llround((double)input.length() * outputRate / rate),
        options.encoding};
    report.format = format->name;
    report.depth = plan.depth;
    report.outputRate = plan.rate;
    return plan;
}
} // namespace

std::optional<bool> admit(const RenderJob& job, const RenderOptions& options, FileProgress& progress,
                          FileReport& report)
{
    checkInput(job);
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
            return std::nullopt;
        }
        replace = replace || mayReplace(job);
        if (!replace && job.output.exists())
            throw Failure(job.output.getFullPathName() +
                          " exists and is not what an earlier --skip-existing run "
                          "made of " +
                          job.inputName + " (another file, or changed since); use --force to replace it");
    }
    if (job.makeFolder)
        makeFolders(job.output.getParentDirectory());
    if (job.output != juce::File())
        AtomicOutput::checkFree(job.output, replace);
    if (job.picture != juce::File())
        AtomicOutput::checkFree(job.picture, options.force);
    return replace;
}

RenderPlan planRender(const RenderJob& job, const RenderOptions& options, const AudioInput& input,
                      bool replace, FileReport& report, FileProgress& progress)
{
    const double rate = input.sampleRate();
    report.sampleRate = rate;
    report.channels = input.channels();
    report.inputFormat = input.formatName();
    progress.sampleRate = rate;

    RenderPlan plan;
    plan.replace = replace;
    plan.inputRate = rate;
    plan.analyzeOnly = options.analyzeOnly;
    if (!plan.analyzeOnly)
    {
        plan.output = planOutput(job, options, input, report);
        plan.tags = outputTags(input, options, *plan.output.format, plan.output.rate, report.notes);
    }
    plan.delivering = !plan.analyzeOnly && passesTwice(options.delivery.has_value(), plan.output.format);
    plan.checkingDecoded = plan.delivering && !options.delivery;
    plan.direct = !plan.analyzeOnly && !plan.delivering && plan.output.rate == (int)rate;
    plan.drawing = job.picture != juce::File();
    // An amount of 0 leaves the input as it is: the remover does not run.
    if (!plan.analyzeOnly)
        report.denoise = options.denoise;
    if (report.denoise && *report.denoise > 0.0f)
        plan.denoise = report.denoise;
    plan.scratchFolder = job.output != juce::File() ? job.output.getParentDirectory() : scratchFolder();

    const juce::int64 knownLength = input.length();
    progress.total = knownLength > 0 ? workOf(knownLength, plan.denoise.has_value(), plan.delivering) : 0;
    if (plan.drawing && knownLength < 0)
        throw Failure(job.inputName +
                      ": --picture needs an input whose length is known (a file, or standard input in a "
                      "format that is read whole)");
    return plan;
}

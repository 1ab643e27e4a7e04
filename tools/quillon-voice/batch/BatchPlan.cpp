#include "batch/BatchPlan.h"
#include "audio/AudioInput.h"
#include "files/Failure.h"
#include "files/Folders.h"

#include <map>

namespace
{
juce::File resolve(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

juce::String extensionOf(const juce::File& file)
{
    return file.getFileExtension().trimCharactersAtStart(".").toLowerCase();
}

// The output format of an input in a batch: the input's own, by its content (its extension when
// that names the same format), WAV for formats that are read but not written.
juce::String defaultExtension(const juce::File& input)
{
    auto extension = extensionOf(input);
    const auto probe = probeFile(input);
    const auto content = probe ? probe->formatName : juce::String();
    if (const auto* format = findFormat(extension);
        format != nullptr && (content.isEmpty() || content == format->name))
        return extension;
    for (const auto& candidate : writableExtensions())
        if (content == findFormat(candidate)->name)
            return candidate;
    return "wav";
}

// A batch's output is named before its extension at first ("talk."): that may take a look into the
// input, so it is found only when needed.
bool extensionPending(const RenderJob& job)
{
    return job.output.getFileName().endsWithChar('.');
}

void completeOutputName(RenderJob& job, const BatchRequest& options)
{
    if (extensionPending(job))
        job.output = job.output.withFileExtension(options.format.isNotEmpty() ? options.format
                                                                              : defaultExtension(job.input));
}

// The folder an input's output goes in: --out-dir, or with --keep-folders the input's own folder
// relative to the base, under it.
juce::File outputFolderFor(const juce::File& input, const juce::String& inputName,
                           const BatchRequest& options)
{
    auto outDir = resolve(options.outDir);
    if (!options.keepFolders)
        return outDir;
    const auto base =
        options.base.isNotEmpty() ? resolve(options.base) : juce::File::getCurrentWorkingDirectory();
    const auto folder = input.getParentDirectory();
    if (folder == base)
        return outDir;
    if (!folder.isAChildOf(base))
        throw UsageError(("--keep-folders: " + inputName + " is not inside " + base.getFullPathName() +
                          " (name the folder the inputs are in with --base DIR)")
                             .toStdString());
    return outDir.getChildFile(folder.getRelativePathFrom(base));
}

juce::String rateList(const SoundFormat& format)
{
    juce::StringArray rates;
    for (const int rate : format.rates)
        rates.add(juce::String(rate));
    return rates.joinIntoString(", ");
}

// Refuses --bits and --rate that the output's format cannot take.
void checkFormatTakes(const SoundFormat& format, const BatchRequest& options)
{
    if (const auto problem = encodingProblem(format, options.encoding); problem.isNotEmpty())
        throw UsageError(problem.toStdString());
    if (options.bits && format.depths().isEmpty())
        throw UsageError(("--bits " + juce::String(*options.bits) + ": " + format.name +
                          " is lossy and has no sample depth; leave --bits out")
                             .toStdString());
    if (options.bits && !format.depths().contains(depthForBits(*options.bits)))
        throw UsageError(("--bits " + juce::String(*options.bits) + ": " + format.name +
                          " holds 16 or 24 bits; 32-bit float needs WAV, RF64, W64 or CAF")
                             .toStdString());
    if (options.rate && !format.rates.isEmpty() && !format.rates.contains(*options.rate))
        throw UsageError(("--rate " + juce::String(*options.rate) + ": " + format.name + " is written at " +
                          rateList(format) + " Hz")
                             .toStdString());
}

// Refuses two inputs with one output. An output's extension can take a look into its input, so
// that is done only for inputs whose outputs share a folder and a name before the extension.
void checkCollisions(std::vector<RenderJob>& jobs, const BatchRequest& options)
{
    std::map<juce::String, std::vector<size_t>> byStem;
    for (size_t i = 0; i < jobs.size(); ++i)
        byStem[jobs[i].output.getFullPathName()].push_back(i);
    for (const auto& [stem, members] : byStem)
    {
        if (members.size() < 2)
            continue;
        std::map<juce::String, size_t> outputs;
        for (const size_t i : members)
        {
            auto& job = jobs[i];
            completeOutputName(job, options);
            if (auto [found, added] = outputs.emplace(job.output.getFullPathName(), i); !added)
                throw UsageError(("inputs " + jobs[found->second].inputName + " and " + job.inputName +
                                  " would both write " + job.output.getFullPathName())
                                     .toStdString());
        }
    }
}
} // namespace

std::vector<RenderJob> planJobs(const BatchRequest& options)
{
    std::vector<RenderJob> jobs;
    jobs.reserve((size_t)options.inputs.size());
    for (const auto& input : options.inputs)
    {
        RenderJob job;
        job.inputName = input;
        if (input != "-")
            job.input = resolve(input);
        if (options.picture.isNotEmpty())
            job.picture = resolve(options.picture);
        job.toStandardOutput = options.output == "-";
        // In a batch, the name before its extension for now (see extensionPending).
        if (!options.analyze && !job.toStandardOutput)
            job.output = options.output.isNotEmpty()
                             ? resolve(options.output)
                             : outputFolderFor(job.input, input, options)
                                   .getChildFile(job.input.getFileNameWithoutExtension() + ".");
        jobs.push_back(std::move(job));
    }
    const bool batch = options.outDir.isNotEmpty() && !options.analyze;
    if (batch)
        checkCollisions(jobs, options);
    if (options.shard && (options.bits || options.rate))
        // The other parts' outputs too, so that all refuse alike: by their names, without a look into
        // their inputs (the part's own are checked exactly below).
        for (const auto& job : jobs)
        {
            const auto named = extensionPending(job) ? options.format : extensionOf(job.output);
            if (const auto* format = findFormat(named.isNotEmpty() ? named : extensionOf(job.input)))
                checkFormatTakes(*format, options);
        }
    if (options.shard)
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                                  [&](const RenderJob& job) { return !options.shard->holds(job.inputName); }),
                   jobs.end());

    for (auto& job : jobs)
    {
        if (batch)
            completeOutputName(job, options);
        if (!options.analyze)
            checkFormatTakes(*findFormat(job.toStandardOutput ? options.format : extensionOf(job.output)),
                             options);
        job.makeFolder = options.keepFolders;
    }

    if (batch)
    {
        const auto outDir = resolve(options.outDir);
        if (outDir.existsAsFile())
            throw Failure("--out-dir " + outDir.getFullPathName() + " is a file, not a folder");
        makeFolders(outDir);
    }
    return jobs;
}

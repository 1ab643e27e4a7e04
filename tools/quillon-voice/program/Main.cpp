// quillon-voice: renders recordings through the plug-in's processor without a host.

#include "QuillonRender.h"
#include "audio/AudioInput.h"
#include "batch/InputList.h"
#include "batch/MergeReports.h"
#include "files/AtomicOutput.h"
#include "files/Failure.h"
#include "files/Interrupts.h"
#include "files/LibraryMessages.h"
#include "files/ReadWhole.h"
#include "program/Options.h"
#include "program/Settings.h"
#include "reports/Progress.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace
{
// Descriptors 0 to 2 that the caller closed are opened on /dev/null, so that no output file the run
// opens takes their place and receives its reports.
void openClosedStandardStreams()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
}

// The exit status once all is written: 128 + the signal for an interrupted run, 1 when standard
// output could not take the reports, else `status`.
int conclude(Console& console, int status)
{
    if (const int signal = interruptingSignal())
    {
        console.error("interrupted (" + juce::String(strsignal(signal)) +
                      (signal == SIGPIPE ? ": standard output was closed" : "") +
                      "); no unfinished output file was left");
        return 128 + signal;
    }
    if (const int error = console.outputError())
    {
        console.error(juce::String("cannot write the report to standard output: ") + describeErrno(error));
        return std::max(status, 1);
    }
    return status;
}

// --merge-reports: the reports in the files (or on standard input) as one.
int mergeReportFiles(const Options& options, Console& console)
{
    try
    {
        std::vector<ReportText> texts;
        for (const auto& name : options.inputs)
        {
            const auto content = readWhole(name, name == "-" ? juce::String("standard input") : name);
            texts.push_back(
                {name, juce::String::fromUTF8((const char*)content.getData(), (int)content.getSize())});
        }
        const auto merged = mergeReports(texts, QV_VERSION);
        console.out(merged.json);
        for (const auto& problem : merged.problems)
            console.error(problem);
        const bool complete = merged.problems.isEmpty() && (int)merged.totals["failures"] == 0 &&
                              (int)merged.totals["missedTargets"] == 0;
        return conclude(console, complete ? 0 : 1);
    }
    catch (const Failure& failure)
    {
        console.error(failure.what());
        return conclude(console, 1);
    }
}

int usageError(Console& console, const UsageError& error)
{
    console.error(juce::String(error.what()) + "\nTry 'quillon-voice --help'.");
    return 2;
}

// --help, --version and --list-presets; none when the run asks for none of them.
std::optional<int> answerQuestion(const Options& options, Console& console)
{
    if (options.help)
        console.out(helpText);
    else if (options.version)
        console.out(juce::String("quillon-voice ") + QV_VERSION + "\n");
    else if (options.listPresets)
        console.out(describePresets());
    else
        return std::nullopt;
    return conclude(console, 0);
}

// The inputs of the lists, the jobs and the processor's settings (saved when asked). Throws
// UsageError and Failure.
std::vector<RenderJob> planBatch(Options& options, juce::MemoryBlock& settings)
{
    for (const auto& list : options.inputLists)
        options.inputs.addArray(readInputList(list));
    if (!options.inputLists.isEmpty() && options.inputs.isEmpty())
        throw UsageError("no input files: the input list is empty");
    auto jobs = planJobs(options);
    settings = buildSettings(options);
    if (options.saveState.isNotEmpty())
    {
        const auto target = juce::File::getCurrentWorkingDirectory().getChildFile(options.saveState);
        AtomicOutput::checkFree(target, options.force);
        AtomicOutput output(target);
        output.takeStream()->write(settings.getData(), settings.getSize());
        output.commit(options.force);
    }
    return jobs;
}

// The format a job writes, where its name or --format tells it before the input is read.
const SoundFormat* outputFormatOf(const RenderJob& job, const Options& options)
{
    if (job.toStandardOutput || job.output == juce::File())
        return findFormat(options.format);
    return findFormat(job.output.getFileExtension().trimCharactersAtStart("."));
}

// Progress is weighted by each file's duration, from its header; the line is drawn on a terminal.
std::unique_ptr<ProgressDisplay> showProgress(const Options& options, const std::vector<RenderJob>& jobs,
                                              std::deque<FileProgress>& progress, Console& console)
{
    for (size_t i = 0; i < jobs.size(); ++i)
        if (const auto probe = jobs[i].input != juce::File() ? probeFile(jobs[i].input) : std::nullopt;
            probe && probe->frames > 0)
        {
            progress[i].total =
                workOf(probe->frames, options.denoise && *options.denoise > 0.0f,
                       passesTwice(options.delivery.has_value(), outputFormatOf(jobs[i], options)));
            progress[i].sampleRate = probe->sampleRate;
        }
    if (options.quiet || !ProgressDisplay::available())
        return nullptr;
    juce::StringArray names;
    for (const auto& job : jobs)
        names.add(job.inputName);
    return std::make_unique<ProgressDisplay>(console, progress, names);
}

// The batch's summary on standard error, and its exit status.
int concludeBatch(const std::vector<FileReport>& reports, bool jsonOnStderr, Console& console)
{
    const auto failed = std::count_if(reports.begin(), reports.end(), [](const auto& r) { return !r.ok; });
    const auto missed =
        std::count_if(reports.begin(), reports.end(), [](const auto& r) { return r.missedTarget(); });
    if (failed > 0 && reports.size() > 1 && !interrupted().load() && !jsonOnStderr)
        console.error(juce::String((int)failed) + " of " + juce::String((int)reports.size()) +
                      " files failed");
    if (missed > 0 && !interrupted().load() && !jsonOnStderr)
        console.error(juce::String((int)missed) + " of " + juce::String((int)reports.size()) +
                      (reports.size() == 1 ? " file" : " files") + " missed the target");
    return conclude(console, failed + missed > 0 ? 1 : 0);
}

// Renders the jobs, reporting each file as it completes and the whole batch at the end.
int renderBatch(const Options& options, const std::vector<RenderJob>& jobs, const juce::MemoryBlock& settings,
                const juce::var& part, Console& console)
{
    // With -o - and --json, standard error carries the JSON document and nothing else: failures
    // are in it.
    const bool jsonOnStderr = options.json && options.output == "-";
    // Each report lists the command line's warnings too; with neither report, they go here.
    if (options.quiet && !options.json)
        for (const auto& warning : options.warnings)
            console.error("warning: " + warning);
    if (options.output == "-")
        console.reportToStandardError();

    std::deque<FileProgress> progress(jobs.size());
    auto display = showProgress(options, jobs, progress, console);
    const bool printText = !options.quiet && !options.json;
    const auto reports =
        renderAll(jobs, renderOptionsFor(options, settings, QV_VERSION), settings,
                  options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus(), progress, interrupted(),
                  [&](const FileReport& report)
                  {
                      if (!report.ok && !jsonOnStderr)
                          console.error(report.error);
                      else if (printText)
                          console.out(textReport(report));
                  });
    display.reset();
    if (options.json)
        console.out(jsonReport(reports, QV_VERSION, part));
    return concludeBatch(reports, jsonOnStderr, console);
}

int run(const juce::StringArray& args)
{
    Console console;
    Options options;
    try
    {
        options = parseOptions(args);
    }
    catch (const UsageError& error)
    {
        return usageError(console, error);
    }
    if (const auto answered = answerQuestion(options, console))
        return *answered;
    if (options.mergeReports)
        return mergeReportFiles(options, console);

    std::vector<RenderJob> jobs;
    juce::MemoryBlock settings;
    try
    {
        jobs = planBatch(options, settings);
    }
    catch (const UsageError& error)
    {
        return usageError(console, error);
    }
    catch (const Failure& failure)
    {
        console.error(failure.what());
        return conclude(console, 1);
    }
    const auto part = options.shard ? partObject(*options.shard, options.inputs) : juce::var();
    if (jobs.empty())
    {
        // A part of a batch that holds none of its inputs still reports, for the merge.
        if (options.json && options.shard)
            console.out(jsonReport({}, QV_VERSION, part));
        return conclude(console, 0);
    }
    return renderBatch(options, jobs, settings, part, console);
}
} // namespace

int main(int argc, char* argv[])
{
    openClosedStandardStreams();
    libraryMessages::capture();
    catchInterrupts();
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    return run(args);
}

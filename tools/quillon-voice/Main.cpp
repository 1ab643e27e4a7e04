// quillon-voice: renders recordings through the plug-in's processor without a host.

#include "AtomicOutput.h"
#include "AudioInput.h"
#include "Batch.h"
#include "BatchPlan.h"
#include "Failure.h"
#include "InputList.h"
#include "Interrupts.h"
#include "MergeReports.h"
#include "Options.h"
#include "OutputRecord.h"
#include "Progress.h"
#include "ReadWhole.h"
#include "Report.h"
#include "Settings.h"
#include "SoundFormats.h"

#include "editor/FactoryPresets.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace
{
// Descriptors 0 to 2 that the caller closed are opened on /dev/null, so that no output file the run
// opens takes their place and receives its reports.
void openClosedStandardStreams()
{
    // The descriptors are checked from 0 upward, and open takes the lowest free one, so each
    // /dev/null lands on the descriptor being checked. For example, with 1 and 2 closed, the first
    // open gives 1 and the second gives 2.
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
        // For example, SIGINT (signal 2) gives 130, and a closed pipe (SIGPIPE, 13) gives 141.
        return 128 + signal;
    }
    if (const int error = console.outputError())
    {
        console.error(juce::String("cannot write the report to standard output: ") + describeErrno(error));
        // A failed write to standard output turns success into 1 but keeps any higher status.
        return std::max(status, 1);
    }
    return status;
}

juce::String settingsName(const Options& options)
{
    // A factory preset untouched by parameters or a state file keeps its own name, and with either
    // it is marked as adjusted. Without a preset, the settings are called custom.
    if (options.presetIndex >= 0 && options.parameters.isEmpty() && options.stateFile.isEmpty())
        return factoryPresets()[(size_t)options.presetIndex].name;
    if (options.presetIndex >= 0)
        return juce::String(factoryPresets()[(size_t)options.presetIndex].name) + ", adjusted";
    return "custom settings";
}

// --merge-reports: the reports in the files (or on standard input) as one.
int mergeReportFiles(const Options& options, Console& console)
{
    try
    {
        std::vector<ReportText> texts;
        for (const auto& name : options.inputs)
        {
            // An input of "-" reads standard input and is called that in error messages.
            const auto content = readWhole(name, name == "-" ? juce::String("standard input") : name);
            texts.push_back(
                {name, juce::String::fromUTF8((const char*)content.getData(), (int)content.getSize())});
        }
        const auto merged = mergeReports(texts, QV_VERSION);
        console.out(merged.json);
        for (const auto& problem : merged.problems)
            console.error(problem);
        // The merge succeeds only when nothing went wrong in reading and the totals show no
        // failures and no missed targets.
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
        console.error(juce::String(error.what()) + "\nTry 'quillon-voice --help'.");
        // A bad command line exits with 2 directly, skipping conclude's interrupt and output
        // checks.
        return 2;
    }

    if (options.help)
    {
        console.out(helpText);
        return conclude(console, 0);
    }
    if (options.version)
    {
        console.out(juce::String("quillon-voice ") + QV_VERSION + "\n");
        return conclude(console, 0);
    }
    if (options.listPresets)
    {
        console.out(describePresets());
        return conclude(console, 0);
    }
    if (options.mergeReports)
        return mergeReportFiles(options, console);

    std::vector<RenderJob> jobs;
    juce::MemoryBlock settings;
    try
    {
        // Files named in input lists join those given on the command line before the jobs are
        // planned.
        for (const auto& list : options.inputLists)
            options.inputs.addArray(readInputList(list));
        // Lists that were given but name no file are a usage error, not a silent empty run.
        if (!options.inputLists.isEmpty() && options.inputs.isEmpty())
            throw UsageError("no input files: the input list is empty");
        jobs = planJobs(options);
        settings = buildSettings(options);
        if (options.saveState.isNotEmpty())
        {
            const auto target = juce::File::getCurrentWorkingDirectory().getChildFile(options.saveState);
            // The existing-target check comes before the temporary file is made, so a refused
            // target leaves nothing behind; commit checks again at rename time.
            AtomicOutput::checkFree(target, options.force);
            AtomicOutput output(target);
            output.takeStream()->write(settings.getData(), settings.getSize());
            output.commit(options.force);
        }
    }
    catch (const UsageError& error)
    {
        console.error(juce::String(error.what()) + "\nTry 'quillon-voice --help'.");
        return 2;
    }
    catch (const Failure& failure)
    {
        console.error(failure.what());
        return conclude(console, 1);
    }
    // With a shard, part describes it in terms of the whole input list; without one it is an empty
    // var.
    const auto part = options.shard ? partObject(*options.shard, options.inputs) : juce::var();
    if (jobs.empty())
    {
        // A part of a batch that holds none of its inputs still reports, for the merge.
        if (options.json && options.shard)
            console.out(jsonReport({}, QV_VERSION, part));
        return conclude(console, 0);
    }

    // With -o - and --json, standard error carries the JSON document and nothing else: failures
    // are in it.
    const bool jsonOnStderr = options.json && options.output == "-";
    // Each report lists the command line's warnings too; with neither report, they go here.
    if (options.quiet && !options.json)
        for (const auto& warning : options.warnings)
            console.error("warning: " + warning);
    // With -o -, reports go to standard error instead of standard output.
    if (options.output == "-")
        console.reportToStandardError();

    RenderOptions renderOptions;
    renderOptions.bits = options.bits;
    renderOptions.format = options.format.isNotEmpty() ? findFormat(options.format) : nullptr;
    renderOptions.rate = options.rate;
    renderOptions.delivery = options.delivery;
    renderOptions.tags = options.tags;
    renderOptions.analyzeOnly = options.analyze;
    renderOptions.notes = options.warnings;
    renderOptions.force = options.force;
    renderOptions.settingsName = settingsName(options);
    renderOptions.skipExisting = options.skipExisting;
    // runKey reads the render options, so it is set after all the other fields.
    renderOptions.runKey = runKey(settings, renderOptions, QV_VERSION);

    // Progress is weighted by each file's duration, from its header.
    std::deque<FileProgress> progress(jobs.size());
    // A job with no input file, or whose header cannot be read or shows no frames, keeps its
    // default progress entry.
    for (size_t i = 0; i < jobs.size(); ++i)
        if (const auto probe = jobs[i].input != juce::File() ? probeFile(jobs[i].input) : std::nullopt;
            probe && probe->frames > 0)
        {
            // With delivery, a second pass adds frames / secondPassShare to the work expected for
            // the file.
            progress[i].total = probe->frames + (options.delivery ? probe->frames / secondPassShare : 0);
            progress[i].sampleRate = probe->sampleRate;
        }
    std::unique_ptr<ProgressDisplay> display;
    // The progress display is shown only when not quiet and when ProgressDisplay reports that it
    // can run.
    if (!options.quiet && ProgressDisplay::available())
    {
        juce::StringArray names;
        for (const auto& job : jobs)
            names.add(job.inputName);
        display = std::make_unique<ProgressDisplay>(console, progress, names);
    }

    const bool printText = !options.quiet && !options.json;
    // Jobs run in options.jobs workers, or one per CPU when that is zero or less. The callback
    // writes each report as it arrives: a failure goes to standard error unless the JSON goes
    // there, and other reports are printed as text when printText is set.
    const auto reports =
        renderAll(jobs, renderOptions, settings,
                  options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus(), progress, interrupted(),
                  [&](const FileReport& report)
                  {
                      if (!report.ok && !jsonOnStderr)
                          console.error(report.error);
                      else if (printText)
                          console.out(textReport(report));
                  });
    // The progress display is removed before the JSON and the summary lines are written.
    display.reset();

    if (options.json)
        console.out(jsonReport(reports, QV_VERSION, part));

    const auto failed = std::count_if(reports.begin(), reports.end(), [](const auto& r) { return !r.ok; });
    const auto missed =
        std::count_if(reports.begin(), reports.end(), [](const auto& r) { return r.missedTarget(); });
    // The failure count is printed only for batches of more than one file. Neither summary line is
    // printed after an interruption or when standard error carries only JSON.
    if (failed > 0 && reports.size() > 1 && !interrupted().load() && !jsonOnStderr)
        console.error(juce::String((int)failed) + " of " + juce::String((int)reports.size()) +
                      " files failed");
    if (missed > 0 && !interrupted().load() && !jsonOnStderr)
        console.error(juce::String((int)missed) + " of " + juce::String((int)reports.size()) +
                      (reports.size() == 1 ? " file" : " files") + " missed the target");
    // Any failed file or missed target gives status 1, subject to conclude's interrupt and output
    // checks.
    return conclude(console, failed + missed > 0 ? 1 : 0);
}
} // namespace

int main(int argc, char* argv[])
{
    // The standard streams are repaired before anything else opens a file, and interrupts are
    // caught before any work starts.
    openClosedStandardStreams();
    catchInterrupts();
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    // args leaves out argv[0], the program name.
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    return run(args);
}

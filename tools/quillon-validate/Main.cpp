// quillon-validate: loads a built VST3 or LV2 of the plug-in through the framework's hosting and
// runs each check in a child process of its own, so that a crash or a hang is reported, not fatal.

#include "Checks.h"
#include "ChildRunner.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <thread>
#include <unistd.h>

#ifndef QV_DEFAULT_LV2_URI
// The build can supply this and QV_DEFAULT_FIXTURES as string literals; both are pasted into the
// usage text by literal concatenation, so each must be a literal.
#define QV_DEFAULT_LV2_URI ""
#endif
#ifndef QV_DEFAULT_FIXTURES
#define QV_DEFAULT_FIXTURES ""
#endif

namespace
{
void printUsage()
{
    std::cout << "usage: quillon-validate --plugin PATH [options]\n"
                 "  --plugin PATH     a .vst3 or .lv2 bundle\n"
                 "  --format F        vst3 or lv2 (default: from the bundle's name)\n"
                 "  --uri URI         the LV2 plug-in's URI (default: " QV_DEFAULT_LV2_URI ")\n"
                 "  --fixtures DIR    states saved by earlier builds (default: " QV_DEFAULT_FIXTURES ")\n"
                 "  --check A,B       run only these checks\n"
                 "  --display         an X server is there: open editors (default when DISPLAY is set)\n"
                 "  --no-display      never open an editor\n"
                 "  --timeout S       seconds before a check counts as hung (default 300)\n"
                 "  --verbose         show everything each check wrote\n"
                 "  --list            list the checks\n";
}

// The parsed command line: options shared by parent and child, the names given to --check, and the
// check a child process must run, which is empty in the parent.
struct Arguments
{
    Options options;
    juce::StringArray checks;
    juce::String child;
    bool list = false;
    // Turns false once any argument is unknown or lacks its value, or once the format, timeout or
    // plugin path fail the checks at the end of parse.
    bool valid = true;
};

// Later arguments override earlier ones. The parent relies on this when it appends --child and a
// display flag after the user's own arguments.
Arguments parse(int argc, char** argv)
{
    Arguments parsed;
    auto& options = parsed.options;
    options.lv2Uri = QV_DEFAULT_LV2_URI;
    options.fixtures = juce::File(QV_DEFAULT_FIXTURES);
    // An editor is opened by default only when DISPLAY is set and non-empty. Either display flag
    // overrides this.
    const char* display = std::getenv("DISPLAY");
    options.display = display != nullptr && *display != 0;
    juce::String format;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument(argv[i]);
        // Takes the following argument as this option's value by advancing i. An option at the
        // very end has no value, so the command line is marked invalid and an empty value is used.
        auto value = [&]() -> juce::String
        {
            if (i + 1 < argc)
                return argv[++i];
            parsed.valid = false;
            return {};
        };
        // Paths are resolved against the working directory, so a relative bundle or fixtures path
        // becomes absolute. Each --check adds its comma-separated names, e.g. --check a,b gives
        // two. A timeout that does not parse reads as 0 and then fails the limit below.
        if (argument == "--plugin")
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile(value()).getFullPathName();
        else if (argument == "--format")
            format = value().toLowerCase();
        else if (argument == "--uri")
            options.lv2Uri = value();
        else if (argument == "--fixtures")
            options.fixtures = juce::File::getCurrentWorkingDirectory().getChildFile(value());
        else if (argument == "--check")
            parsed.checks.addTokens(value(), ",", "");
        else if (argument == "--display")
            options.display = true;
        else if (argument == "--no-display")
            options.display = false;
        else if (argument == "--timeout")
            options.timeout = value().getDoubleValue();
        else if (argument == "--verbose")
            options.verbose = true;
        else if (argument == "--list")
            parsed.list = true;
        else if (argument == "--child")
            parsed.child = value();
        else
            parsed.valid = false;
    }

    // Without --format, the bundle's suffix decides: a path ending in .lv2, in any case, is LV2,
    // and anything else is VST3.
    if (format.isEmpty())
        format = options.plugin.endsWithIgnoreCase(".lv2") ? "lv2" : "vst3";
    // The timeout must exceed 10 s because the child's watchdog fires 5 s before it, and this
    // leaves the watchdog more than 5 s.
    parsed.valid = parsed.valid && (format == "vst3" || format == "lv2") && options.timeout > 10.0;
    options.format = format == "lv2" ? Format::lv2 : Format::vst3;
    // A plugin path is required unless the checks are only being listed.
    parsed.valid = parsed.valid && (parsed.list || options.plugin.isNotEmpty());
    return parsed;
}

// Linear search by exact name. A null result becomes exit code 2, both in a child and for the
// parent's --check names.
const Check* findCheck(const juce::String& name)
{
    for (const auto& check : allChecks())
        if (name == check.name)
            return &check;
    return nullptr;
}

// In the child: one check, with a watchdog that gives up a little before the parent would.
int runCheck(const Check& check, const Options& options)
{
    // Run as the framework's own host applications do: a standalone app gets Xlib's thread support
    // and X error handlers that carry on, where a bare console program would exit on the first error.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    // Lives for the whole check. The host and any editor are destroyed inside the scope below,
    // before this initialiser is torn down on return.
    juce::ScopedJuceInitialiser_GUI gui;
    Report report;

    // A detached sleeper that, unless the process ends first, reports the running step and leaves
    // through _exit(3) without unwinding. With a 300 s timeout it fires at 295 s, before the
    // parent kills the child, so the parent reads a named hang rather than a bare kill.
    std::thread(
        [&report, limit = options.timeout - 5.0]
        {
            std::this_thread::sleep_for(std::chrono::duration<double>(limit));
            report.fail("watchdog: no result after " + std::to_string((int)limit) + " s, hung while " +
                        currentStep());
            _exit(3);
        })
        .detach();

    {
        // The host is scoped so it is destroyed before the step is marked as shutting down. If
        // constructing it already recorded a failure, the check is not run.
        PluginHost host(options, report);
        if (!report.failed())
            check.run(host, report);
    }
    setStep("shutting down");
    // Exit code 1 means a reported failure. An unknown check name gives 2 and the watchdog gives
    // 3.
    return report.failed() ? 1 : 0;
}

// The path of the running executable, read from the Linux /proc link. readlink does not terminate
// the buffer, so the returned length bounds the string, and a failure gives an empty path.
std::string selfPath()
{
    char path[4096];
    const auto length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, (size_t)length) : std::string();
}

// The outcomes are tested in order: not started, timed out, signalled, nonzero exit. An empty
// result means the child exited with code 0, and a failed check's exit code 1 gives "exited with
// code 1".
juce::String describeEnd(const ChildResult& result, double timeout)
{
    if (!result.started)
        return "could not start the child process";
    if (result.timedOut)
        return "hung: killed after " + juce::String((int)timeout) + " s";
    if (result.signal != 0)
        return "crashed: " + juce::String(strsignal(result.signal));
    if (result.exitCode != 0)
        return "exited with code " + juce::String(result.exitCode);
    return {};
}

// In the parent: every selected check in a child of its own, one line each.
int runAll(const Arguments& arguments, int argc, char** argv)
{
    const auto& options = arguments.options;
    std::cout << "quillon-validate: " << formatName(options.format) << " " << options.plugin
              << (options.format == Format::lv2 ? " <" + options.lv2Uri + ">" : juce::String())
              << (options.display ? ", with a display" : ", no display") << std::endl;

    int failed = 0, run = 0;
    for (const auto& check : allChecks())
    {
        // An empty --check list selects every check.
        if (!arguments.checks.isEmpty() && !arguments.checks.contains(check.name))
            continue;
        // Each child reruns this executable with the user's arguments unchanged. It then gets
        // --child with the check's name and an explicit display flag, which wins because it comes
        // last.
        std::vector<std::string> childArguments{selfPath()};
        for (int i = 1; i < argc; ++i)
            childArguments.emplace_back(argv[i]);
        childArguments.insert(childArguments.end(), {"--child", check.name});
        childArguments.emplace_back(options.display ? "--display" : "--no-display");

        const auto result = runChild(childArguments, options.timeout);
        const auto findings = readFindings(result.output);
        // Tagged failures come first, then framework assertion and leak lines, then how the
        // process ended.
        std::vector<std::string> problems = findings.failures;
        for (const auto& complaint : findings.frameworkComplaints)
            problems.push_back("framework: " + complaint);
        const auto end = describeEnd(result, options.timeout);
        if (end.isNotEmpty())
            problems.push_back(end.toStdString());
        // A child that exits cleanly without any failure or summary line still fails, so a check
        // that silently does nothing never passes.
        if (problems.empty() && findings.summary.empty())
            problems.push_back("no result reported");

        ++run;
        std::string line = problems.empty() ? "PASS " : "FAIL ";
        line += std::string(check.name) + " [" + formatName(options.format).toStdString() + "]: ";
        if (problems.empty())
        {
            line += findings.summary;
        }
        else
        {
            ++failed;
            // At most three problems go on the line. Five problems, for example, show the first
            // three followed by "; and 2 more".
            for (size_t i = 0; i < problems.size() && i < 3; ++i)
                line += (i > 0 ? "; " : "") + problems[i];
            if (problems.size() > 3)
                line += "; and " + std::to_string(problems.size() - 3) + " more";
        }
        // Notes are appended in parentheses on passing and failing lines alike.
        for (const auto& note : findings.notes)
            line += " (" + note + ")";
        std::cout << line << std::endl;
        // The child's raw output is echoed indented on failure or with --verbose. Lines starting
        // with '@' are hidden unless verbose, because the status line already carries them.
        if (options.verbose || !problems.empty())
        {
            std::istringstream lines(result.output);
            for (std::string text; std::getline(lines, text);)
                if (options.verbose || text.rfind('@', 0) != 0)
                    std::cout << "    | " << text << "\n";
            std::cout.flush();
        }
    }

    std::cout << run << " checks, " << failed << " failed" << std::endl;
    // Nonzero when any check failed or none was selected.
    return failed > 0 || run == 0 ? 1 : 0;
}
} // namespace

int main(int argc, char** argv)
{
    const auto arguments = parse(argc, argv);
    // --list is handled before validation, so it works without --plugin and regardless of the
    // other arguments.
    if (arguments.list)
    {
        for (const auto& check : allChecks())
            std::cout << check.name << ": " << check.what << "\n";
        return 0;
    }
    if (!arguments.valid)
    {
        printUsage();
        return 2;
    }
    // Child mode: run the one named check in this process and exit with its code.
    if (arguments.child.isNotEmpty())
    {
        const auto* check = findCheck(arguments.child);
        return check != nullptr ? runCheck(*check, arguments.options) : 2;
    }
    // Names are checked in the parent before any child starts, so a mistyped name stops the run at
    // once.
    for (const auto& name : arguments.checks)
    {
        if (findCheck(name) == nullptr)
        {
            std::cerr << "no check named '" << name << "'; --list shows them\n";
            return 2;
        }
    }
    return runAll(arguments, argc, argv);
}

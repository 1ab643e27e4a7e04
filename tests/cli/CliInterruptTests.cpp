#include "CliHarness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr double rate = 48000.0;

float voice(int channel, int index)
{
    return signals::voiceLike(channel, index, rate);
}

juce::String thisHost()
{
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof(name) - 1);
    return name;
}

// The id of a process that has ended.
pid_t deadProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}
} // namespace

// Each signal that ends a run from outside, and a reader of standard output that went away, stops
// a batch in the middle: the finished output stays, the one being written leaves nothing.
TEST(CliInterrupts, EachStoppingSignalEndsTheBatchWithItsStatusAndNoPartialOutput)
{
    ScratchFolder dir;
    const int shortLength = (int)(rate / 2);
    const int longLength = (int)(120 * rate);
    writeAudio(dir["a.wav"], 1, shortLength, rate, 16, voice);
    writeAudio(dir["b.wav"], 1, longLength, rate, 16, voice);
    writeAudio(dir["c.wav"], 1, shortLength, rate, 16, voice);

    for (const int signal : {SIGHUP, SIGQUIT, SIGTERM, SIGINT, SIGPIPE})
    {
        SCOPED_TRACE(strsignal(signal));
        const auto out = dir["out-" + juce::String(signal)];
        CliSetup setup;
        // The report of a.wav is the first write to standard output, after a.wav is done.
        setup.stdoutClosed = signal == SIGPIPE;
        CliProcess program({"--jobs", "1", "a.wav", "b.wav", "c.wav", "--out-dir", out.getFileName()},
                           dir.folder, setup);
        if (signal != SIGPIPE)
        {
            // Caught with a.wav done and b.wav's temporary less than a third written.
            const bool caught = program.stopWhen(
                [&]
                {
                    const auto names = listFolder(out);
                    return names.size() == 2 && names[1] == "a.wav" && names[0].startsWith(".b.wav.") &&
                           out.getChildFile(names[0]).getSize() < longLength * 2 / 3;
                });
            ASSERT_TRUE(caught) << "the batch ended before it could be interrupted";
            program.send(signal);
        }
        const auto run = program.finish();

        EXPECT_EQ(run.exitCode, 128 + signal);
        EXPECT_TRUE(run.err.contains("interrupted")) << run.err;
        EXPECT_EQ(listFolder(out), juce::StringArray({"a.wav"}));
        EXPECT_EQ(readAudio(out.getChildFile("a.wav")).samples.getNumSamples(), shortLength);
    }
}

// A temporary is removed by the next run on its output only when this host's process that wrote
// it is gone; another host's, a live process's and another output's stay.
TEST(CliInterrupts, NextRunRemovesOnlyTemporariesOfDeadProcessesOnThisHost)
{
    ScratchFolder dir;
    writeAudio(dir["in.wav"], 1, 4800, rate, 16, voice);
    const auto temporary = [](const char* output, const juce::String& host, pid_t pid)
    { return "." + juce::String(output) + "." + host + "." + juce::String(pid) + ".00c0ffee00c0ffee.part"; };
    const pid_t dead = deadProcess();
    const auto stale = temporary("out.wav", thisHost(), dead);
    juce::StringArray kept{temporary("out.wav", "node7.cluster.example", dead),
                           temporary("out.wav", thisHost(), ::getpid()),
                           temporary("other.wav", thisHost(), dead)};
    for (const auto& name : kept)
        dir[name].replaceWithText("partial");
    dir[stale].replaceWithText("partial");

    const auto run = runCli({"in.wav", "-o", "out.wav"}, dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    kept.addArray({"in.wav", "out.wav"});
    kept.sort(false);
    EXPECT_EQ(dir.names(), kept);
}

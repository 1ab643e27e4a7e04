#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>
#include <sys/types.h>
#include <thread>

// What a run of the program left behind.
struct CliRun
{
    int exitCode = -1; // 128 + the signal for a run that a signal ended
    juce::String out;
    juce::String err;
    juce::MemoryBlock outBytes; // standard output as it came, for audio
};

// How the program is started, beyond its arguments.
struct CliSetup
{
    std::optional<juce::int64> fileSizeLimit;    // RLIMIT_FSIZE in bytes; SIGXFSZ at its default
    bool stdoutClosed = false;                   // the reader of its standard output gone before it writes
    juce::File stdoutFile;                       // standard output into this file instead of a pipe
    std::optional<juce::MemoryBlock> stdinBytes; // standard input from a pipe that carries these
};

// The built program running as a child process in `folder` (no shell), its streams captured
// through pipes, so that limits on file size never touch them.
class CliProcess
{
public:
    CliProcess(const juce::StringArray& args, const juce::File& folder, const CliSetup& setup = {});
    ~CliProcess();

    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Stops the program again and again to look at `ready`, until it holds (true; the program is
    // left stopped) or the program has ended (false). Whatever `ready` looks at cannot change while
    // it looks.
    bool stopWhen(const std::function<bool()>& ready);

    // Sends `signal` and lets a stopped program go on.
    void send(int signal);

    // Reads both streams to their end and waits for the program.
    CliRun finish();

private:
    pid_t pid = -1;
    int inPipe = -1;
    juce::MemoryBlock stdinBytes;
    int outPipe = -1;
    int errPipe = -1;
    std::optional<int> status;
    std::thread feeder;
};

// Runs the program to its end.
CliRun runCli(const juce::StringArray& args, const juce::File& folder, const CliSetup& setup = {});

// Every file in a folder, hidden ones included, by name.
juce::StringArray listFolder(const juce::File& folder);

juce::MemoryBlock bytesOf(const juce::File& file);

// A fresh empty folder, removed with everything in it at the end of the scope.
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    juce::File operator[](const juce::String& name) const { return folder.getChildFile(name); }
    juce::StringArray names() const { return listFolder(folder); }
    juce::File folder;
};

struct Audio
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    int bits = 0;
};

// Writes signal(channel, index) in the format that the extension names.
void writeAudio(const juce::File& file, int channels, int length, double rate, int bits,
                const std::function<float(int, int)>& signal);
Audio readAudio(const juce::File& file);

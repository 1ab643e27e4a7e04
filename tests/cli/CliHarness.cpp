/*
 * Test helpers that start the built command-line program as a child process in a scratch folder
 * and collect what it leaves behind. CliProcess forks and execs the program with its standard
 * input, output and error wired to pipes, a file or /dev/null, with an optional file size limit
 * and default signal handling; a feeder thread writes any given standard input. stopWhen and send
 * let a test freeze the program at a chosen moment and signal it. finish drains both output pipes,
 * joins the feeder, reaps the child and turns its wait status into a CliRun, and the destructor
 * kills and reaps a child whose status was never recorded. Further helpers list folders and write
 * and read audio files through the JUCE formats.
 */
#include "CliHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "compat/FrameworkCompat.h"

namespace
{
// mkdtemp picks and creates the name in one step, so tests running in parallel never share a folder.
juce::File makeUniqueFolder()
{
    // The trailing XXXXXX is replaced in place by mkdtemp, which is why the name is held in a
    // mutable std::string.
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("quillon-cli-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch folder in " + pattern);
    return juce::File(juce::String(pattern));
}
} // namespace

ScratchFolder::ScratchFolder() : folder(makeUniqueFolder()) {}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

CliProcess::CliProcess(const juce::StringArray& args, const juce::File& folder, const CliSetup& setup)
{
    // Everything the child needs is made before fork: between fork and exec it may only make calls
    // that are safe in a copy of a threaded process.
    std::vector<std::string> storage{QV_CLI_PATH};
    for (const auto& arg : args)
        storage.push_back(arg.toStdString());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const auto directory = folder.getFullPathName().toStdString();
    const auto stdoutPath = setup.stdoutFile.getFullPathName().toStdString();
    // A default-constructed juce::File means no file was chosen, so standard output goes to the
    // pipe.
    const bool stdoutToFile = setup.stdoutFile != juce::File();
    // limit stays zeroed and is only applied in the child when fileSizeLimit is set.
    rlimit limit{};
    if (setup.fileSizeLimit)
        limit.rlim_cur = limit.rlim_max = (rlim_t)*setup.fileSizeLimit;

    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int in[2] = {-1, -1};
    // O_CLOEXEC keeps the parent's pipe ends from leaking past exec; dup2 clears the flag on the
    // copies at descriptors 0, 1 and 2.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    const bool stdinFromPipe = setup.stdinBytes.has_value();

    pid = ::fork();
    if (pid == 0)
    {
        // Ignored signals and the blocked mask both survive exec, so the child resets them before
        // starting the program.
        struct sigaction byDefault
        {
        };
        byDefault.sa_handler = SIG_DFL;
        // SIGXFSZ too: the program must cope with a file size limit on its own.
        for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ})
            ::sigaction(signal, &byDefault, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (setup.fileSizeLimit)
            ::setrlimit(RLIMIT_FSIZE, &limit);
        // Without stdinBytes the program reads /dev/null and never waits on the test's own input.
        const int stdinSource = stdinFromPipe ? in[0] : ::open("/dev/null", O_RDONLY);
        const int stdoutTarget =
            stdoutToFile ? ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : out[1];
        if (stdinSource < 0 || stdoutTarget < 0 || ::dup2(stdinSource, STDIN_FILENO) < 0 ||
            ::dup2(stdoutTarget, STDOUT_FILENO) < 0 || ::dup2(err[1], STDERR_FILENO) < 0 ||
            ::chdir(directory.c_str()) != 0)
            ::_exit(127);
        ::execv(QV_CLI_PATH, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    if (stdinFromPipe && pid > 0)
    {
        // The reader may stop early: the feeder then gets EPIPE, not a signal.
        ::signal(SIGPIPE, SIG_IGN);
        // The bytes are copied into the object so the thread reads memory that lives as long as
        // the CliProcess.
        stdinBytes = *setup.stdinBytes;
        inPipe = in[1];
        feeder = std::thread(
            [this]
            {
                const auto* data = static_cast<const char*>(stdinBytes.getData());
                size_t left = stdinBytes.getSize();
                while (left > 0)
                {
                    // Partial writes advance data; an error such as EPIPE after the program closed
                    // its input, or a zero return, ends the feeding.
                    const auto n = ::write(inPipe, data, left);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                    data += n;
                    left -= (size_t)n;
                }
                ::close(inPipe);
            });
    }
    else
        ::close(in[1]);
    if (pid < 0)
    {
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("cannot start " QV_CLI_PATH);
    }
    // With the read end closed before the program writes, its first write to standard output
    // raises SIGPIPE, left at its default.
    if (setup.stdoutClosed)
        ::close(out[0]);
    else
        outPipe = out[0];
    errPipe = err[0];
}

// A test that left before finishing has failed; its program, maybe stopped, is not waited for.
CliProcess::~CliProcess()
{
    // A recorded status means the child was already reaped by stopWhen or finish.
    if (!status)
    {
        ::kill(pid, SIGKILL);
        finish();
    }
}

bool CliProcess::stopWhen(const std::function<bool()>& ready)
{
    for (;;)
    {
        ::kill(pid, SIGSTOP);
        int waited = 0;
        // If waitpid reports an exit instead of a stop, the child is reaped here and its status
        // kept, so finish does not wait again.
        if (::waitpid(pid, &waited, WUNTRACED) != pid || !WIFSTOPPED(waited))
        {
            status = waited;
            return false;
        }
        if (ready())
            return true;
        ::kill(pid, SIGCONT);
        // The program runs about 1 ms between looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CliProcess::send(int signal)
{
    ::kill(pid, signal);
    ::kill(pid, SIGCONT);
}

CliRun CliProcess::finish()
{
    std::string bytes[2];
    std::vector<pollfd> open;
    // A pipe already closed is left out; with stdoutClosed only standard error is read.
    for (const int fd : {outPipe, errPipe})
        if (fd >= 0)
            open.push_back({fd, POLLIN, 0});
    while (!open.empty())
    {
        if (::poll(open.data(), (nfds_t)open.size(), -1) < 0)
            continue; // EINTR
        for (auto entry = open.begin(); entry != open.end();)
        {
            char buffer[4096];
            // Only entries poll flagged are read; a read of 0 means end of file, including a
            // hangup with no data.
            const auto got = entry->revents != 0 ? ::read(entry->fd, buffer, sizeof(buffer)) : 0;
            if (got > 0)
                bytes[entry->fd == outPipe ? 0 : 1].append(buffer, (size_t)got);
            // An entry stays while unflagged, while it yields data or after EINTR; end of file or
            // an error closes it.
            if (entry->revents == 0 || got > 0 || (got < 0 && errno == EINTR))
            {
                ++entry;
                continue;
            }
            ::close(entry->fd);
            entry = open.erase(entry);
        }
    }
    // Marking both closed leaves a second finish nothing to read.
    outPipe = errPipe = -1;
    if (feeder.joinable())
        feeder.join();
    if (!status)
    {
        int waited = 0;
        while (::waitpid(pid, &waited, 0) < 0 && errno == EINTR)
        {
        }
        status = waited;
    }
    CliRun run;
    // Example: exit(3) gives 3, while a run ended by SIGTERM (15) gives 143.
    run.exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    run.out = juce::String::fromUTF8(bytes[0].data(), (int)bytes[0].size());
    // out is decoded as UTF-8 text, while outBytes keeps the raw bytes for audio written to
    // standard output.
    run.outBytes = juce::MemoryBlock(bytes[0].data(), bytes[0].size());
    run.err = juce::String::fromUTF8(bytes[1].data(), (int)bytes[1].size());
    return run;
}

CliRun runCli(const juce::StringArray& args, const juce::File& folder, const CliSetup& setup)
{
    // finish records the status, so the temporary's destructor neither kills nor waits.
    return CliProcess(args, folder, setup).finish();
}

juce::StringArray listFolder(const juce::File& folder)
{
    juce::StringArray result;
    // Not recursive; the "*" pattern also matches names starting with a dot.
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        result.add(entry.getFile().getFileName());
    // sort(false) is case-sensitive, so results compare exactly with expected arrays.
    result.sort(false);
    return result;
}

juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

void writeAudio(const juce::File& file, int channels, int length, double rate, int bits,
                const std::function<float(int, int)>& signal)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension(file.getFileExtension());
    // ASSERT_NE leaves only this helper on failure; the calling test keeps running with the
    // failure recorded.
    ASSERT_NE(format, nullptr);
    // A JUCE FileOutputStream appends to an existing file, so the old one is removed first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream>(file);
    const auto writer = compat::createWriter(*format, stream, rate, channels, bits);
    ASSERT_NE(writer, nullptr);
    juce::AudioBuffer<float> buffer(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample(c, i, signal(c, i));
    writer->writeFromAudioSampleBuffer(buffer, 0, length);
}

Audio readAudio(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    Audio audio;
    if (reader == nullptr)
    {
        // On failure a non-fatal failure is recorded and an empty Audio with rate 0 and bits 0 is
        // returned.
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return audio;
    }
    audio.samples.setSize((int)reader->numChannels, (int)reader->lengthInSamples);
    // Reads every channel from the first sample, using both left and right sources where a format
    // has them.
    reader->read(&audio.samples, 0, (int)reader->lengthInSamples, 0, true, true);
    audio.rate = reader->sampleRate;
    audio.bits = (int)reader->bitsPerSample;
    return audio;
}

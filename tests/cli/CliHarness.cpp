#include "CliHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// mkdtemp picks and creates the name in one step, so tests running in parallel never share a folder.
juce::File makeUniqueFolder()
{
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

CliRun runCli(const juce::StringArray& args, const juce::File& folder)
{
    const ScratchFolder streams;
    const auto outFile = streams["out"];
    const auto errFile = streams["err"];

    std::vector<std::string> storage{QV_CLI_PATH};
    for (const auto& arg : args)
        storage.push_back(arg.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.getFullPathName().toRawUTF8(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.getFullPathName().toRawUTF8(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.getFullPathName().toRawUTF8());

    CliRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, QV_CLI_PATH, &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    return run;
}

juce::StringArray listFolder(const juce::File& folder)
{
    juce::StringArray result;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        result.add(entry.getFile().getFileName());
    result.sort(false);
    return result;
}

void writeAudio(const juce::File& file, int channels, int length, double rate, int bits,
                const std::function<float(int, int)>& signal)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension(file.getFileExtension());
    ASSERT_NE(format, nullptr);
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), rate, (unsigned)channels, bits, {}, 0));
    ASSERT_NE(writer, nullptr);
    stream.release();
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
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return audio;
    }
    audio.samples.setSize((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&audio.samples, 0, (int)reader->lengthInSamples, 0, true, true);
    audio.rate = reader->sampleRate;
    audio.bits = (int)reader->bitsPerSample;
    return audio;
}

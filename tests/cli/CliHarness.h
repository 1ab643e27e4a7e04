#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// What a run of the program left behind.
struct CliRun
{
    int exitCode = -1;
    juce::String out;
    juce::String err;
};

// Runs the built program with these arguments (no shell) in `folder`, capturing both streams.
CliRun runCli(const juce::StringArray& args, const juce::File& folder);

// Every file in a folder, hidden ones included, by name.
juce::StringArray listFolder(const juce::File& folder);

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

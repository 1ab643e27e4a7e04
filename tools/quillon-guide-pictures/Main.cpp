// Paints the pictures of the user's guide: the plug-in's window while a recording plays through
// it, its analyzer while echo is removed and the window with the preset menu open. With --fit it
// scales another picture down to a width instead, so that the guide's files stay small.
#include "editor/FactoryPresets.h"
#include "editor/PluginEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int tickSamples = 1600; // one display tick at 30 Hz
constexpr int blockSize = 400;

juce::AudioBuffer<float> readRecording(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || reader->numChannels < 1)
        return {};
    juce::AudioBuffer<float> audio(1, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, false);
    return audio;
}

// A mono processor prepared as a host prepares it, with its window open on a factory preset.
struct Session
{
    explicit Session(const char* presetName)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::mono());
        processor.setBusesLayout(layout);
        processor.prepareToPlay(rate, blockSize);
        const auto& presets = factoryPresets();
        for (int index = 0; index < (int)presets.size(); ++index)
            if (juce::String(presets[(size_t)index].name) == presetName)
                editor.applyPreset(index);
    }

    // Plays the recording's first seconds through the processor, the window following each tick.
    void play(const juce::AudioBuffer<float>& recording, double seconds)
    {
        const int end = std::min(recording.getNumSamples(), (int)(seconds * rate));
        juce::MidiBuffer midi;
        for (int tick = 0; tick + tickSamples <= end; tick += tickSamples)
        {
            for (int start = tick; start < tick + tickSamples; start += blockSize)
            {
                juce::AudioBuffer<float> block(1, blockSize);
                block.copyFrom(0, 0, recording, 0, start, blockSize);
                processor.processBlock(block, midi);
            }
            editor.timerCallback();
        }
    }

    QuillonVoiceProcessor processor;
    QuillonVoiceEditor editor{processor};
};

juce::Image paint(juce::Component& component)
{
    juce::Image image(juce::Image::RGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}

bool save(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream))
        return true;
    std::cerr << "quillon-guide-pictures: cannot write " << file.getFullPathName() << "\n";
    return false;
}
// Scales a PNG down to a width, keeping its proportions.
int fit(const juce::String& width, const juce::File& in, const juce::File& out)
{
    const auto image = juce::ImageFileFormat::loadFrom(in);
    const int newWidth = width.getIntValue();
    if (!image.isValid() || newWidth < 1 || newWidth > image.getWidth())
    {
        std::cerr << "quillon-guide-pictures: cannot fit " << in.getFullPathName() << " to " << width
                  << " px\n";
        return 1;
    }
    const int newHeight = juce::roundToInt(image.getHeight() * (double)newWidth / image.getWidth());
    return save(image.rescaled(newWidth, newHeight, juce::Graphics::highResamplingQuality), out) ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[])
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (argc == 5 && juce::String(argv[1]) == "--fit")
        return fit(argv[2], cwd.getChildFile(argv[3]), cwd.getChildFile(argv[4]));
    if (argc != 3)
    {
        std::cerr << "usage: quillon-guide-pictures RECORDING OUT_DIR\n"
                     "       quillon-guide-pictures --fit WIDTH IN.png OUT.png\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "quillon-guide-pictures: the preset menu needs a display (try xvfb-run)\n";
        return 1;
    }
    const auto recording = readRecording(cwd.getChildFile(argv[1]));
    if (recording.getNumSamples() == 0)
    {
        std::cerr << "quillon-guide-pictures: cannot read " << argv[1] << "\n";
        return 1;
    }
    const auto folder = cwd.getChildFile(argv[2]);
    folder.createDirectory();

    Session standard("Podcast Standard");
    standard.play(recording, 3.0);
    if (!save(paint(standard.editor), folder.getChildFile("plugin-window.png")))
        return 1;

    Session cleanup("Max Cleanup");
    cleanup.play(recording, 3.0);
    if (!save(paint(cleanup.editor.analyzer), folder.getChildFile("analyzer-echo.png")))
        return 1;

    // The menu as the presets button opens it, inside the window so that one picture holds both.
    standard.editor.buildPresetMenu().showMenuAsync(juce::PopupMenu::Options()
                                                        .withTargetComponent(&standard.editor.presetsButton)
                                                        .withParentComponent(&standard.editor));
    const bool saved = save(paint(standard.editor), folder.getChildFile("preset-menu.png"));
    juce::PopupMenu::dismissAllActiveMenus();
    return saved ? 0 : 1;
}

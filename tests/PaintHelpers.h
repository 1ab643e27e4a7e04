#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Painting components into images without a display, and looking at what a person would see.
namespace paint
{
// Paints the component at the given size into an ARGB image, over a background colour (none:
// transparent).
inline juce::Image snapshot(juce::Component& component, int width, int height,
                            juce::Colour background = juce::Colours::transparentBlack)
{
    component.setBounds(0, 0, width, height);
    juce::Image image(juce::Image::ARGB, std::max(width, 1), std::max(height, 1), true);
    juce::Graphics g(image);
    g.fillAll(background);
    component.paintEntireComponent(g, false);
    return image;
}

// Saves a picture for people to look at, under the build folder's snapshots/.
inline juce::File save(const juce::Image& image, const juce::String& name)
{
    const juce::File folder(QV_SNAPSHOT_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(image, stream);
    return file;
}

// A colour's dominant character, for checks that survive anti-aliasing.
inline bool isReddish(juce::Colour c, int margin = 40)
{
    return c.getRed() > c.getGreen() + margin && c.getRed() > c.getBlue() + margin;
}

inline bool isBright(juce::Colour c, int level = 150)
{
    return c.getRed() > level && c.getGreen() > level && c.getBlue() > level;
}
} // namespace paint

// Draws the application icon from the product's mark into PNGs, one per size, laid out as the
// hicolor icon theme's folders: OUT_DIR/<size>x<size>/apps/NAME.png.
#include "ui/LogoMark.h"
#include "ui/Theme.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
// Every size is drawn from one 64-unit design by scaling: at 256 pixels the factor is 4, so the
// 60-unit tile becomes 240 pixels with an 8-pixel margin.
juce::Image drawIcon(int size)
{
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    // Drawn on a 64-unit square.
    g.addTransform(juce::AffineTransform::scale((float)size / 64.0f));
    const auto tile = juce::Rectangle<float>(2.0f, 2.0f, 60.0f, 60.0f);
    g.setColour(theme::panelUp);
    g.fillRoundedRectangle(tile, 13.0f);
    juce::Path inside;
    // The inside is the tile reduced by 1 unit with a radius 1 unit smaller, which leaves a border
    // of panelUp one unit wide.
    inside.addRoundedRectangle(tile.reduced(1.0f), 12.0f);
    g.setColour(theme::bg);
    g.fillPath(inside);
    // Clipping to the inside keeps the enlarged mark within the border.
    g.reduceClipRegion(inside);
    // Scaling by 1.75 about the centre (32, 32) enlarges the mark while keeping it centred.
    g.addTransform(juce::AffineTransform::scale(1.75f, 1.75f, 32.0f, 32.0f));
    logo::drawMark(g, 32.0f, 32.0f, 1.0f, 0.35f);
    return image;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: quillon-icon OUT_DIR NAME\n";
        return 2;
    }
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    for (const int size : {48, 64, 128, 256, 512})
    {
        const auto file = folder.getChildFile(juce::String(size) + "x" + juce::String(size))
                              .getChildFile("apps")
                              .getChildFile(juce::String(argv[2]) + ".png");
        // createDirectory also makes any missing parent folders.
        file.getParentDirectory().createDirectory();
        // FileOutputStream appends to an existing file, so an earlier, larger PNG is deleted
        // first.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream(drawIcon(size), stream))
        {
            std::cerr << "quillon-icon: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}

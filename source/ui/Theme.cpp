#include "ui/Theme.h"
#include "compat/FrameworkCompat.h"

#include "QuillonFonts.h"

// Both factories ask the system for the window's faces (Menlo, Avenir Next) by name. Where it
// lacks them, they use faces shipped inside the plug-in that look alike, so the window looks the
// same on every machine: DejaVu Sans Mono (the face Menlo was derived from) and Manrope, a
// geometric sans with a semi-bold. This is also the one place that knows how this framework
// version builds fonts.
namespace theme
{
namespace
{
bool systemHas(const juce::String& family)
{
    return juce::Font::findAllTypefaceNames().contains(family);
}

juce::Typeface::Ptr embedded(const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor(data, (size_t)size);
}

// Released with the framework's other shared objects when its last user shuts it down, so that
// the typefaces and their glyphs never outlive the framework (nor its leak checks).
struct Faces : juce::DeletedAtShutdown
{
    ~Faces() override { clearSingletonInstance(); }

    bool hasMenlo = systemHas("Menlo");
    bool hasAvenirNext = systemHas("Avenir Next");
    juce::Typeface::Ptr mono =
        embedded(QuillonFonts::DejaVuSansMono_ttf, QuillonFonts::DejaVuSansMono_ttfSize);
    juce::Typeface::Ptr regular =
        embedded(QuillonFonts::ManropeRegular_ttf, QuillonFonts::ManropeRegular_ttfSize);
    juce::Typeface::Ptr demiBold =
        embedded(QuillonFonts::ManropeSemiBold_ttf, QuillonFonts::ManropeSemiBold_ttfSize);

    JUCE_DECLARE_SINGLETON(Faces, false)
};

JUCE_IMPLEMENT_SINGLETON(Faces)

const Faces& faces()
{
    return *Faces::getInstance();
}
} // namespace

juce::Font mono(float height)
{
    if (faces().hasMenlo)
        return compat::font("Menlo", height);
    return compat::font(faces().mono, height);
}

juce::Font font(float height, bool bold)
{
    if (faces().hasAvenirNext)
    {
        const auto avenir = compat::font("Avenir Next", height);
        return bold ? avenir.withTypefaceStyle("Demi Bold") : avenir;
    }
    return compat::font(bold ? faces().demiBold : faces().regular, height);
}
} // namespace theme

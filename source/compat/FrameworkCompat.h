// Where the framework's versions differ, each difference in one place. The project builds with
// JUCE 7.0.5 (Debian's package) and with JUCE 8; where JUCE 8 has the behaviour wanted, it is used
// as it is, and 7.0.5 is made to behave the same. Each section is compiled once its module's
// header has been included, so the header is included again after further modules.

#ifndef QV_COMPAT_CORE
#define QV_COMPAT_CORE

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

static_assert((JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER >= 5) ||
                  JUCE_MAJOR_VERSION == 8,
              "Quillon Voice builds with JUCE 7.0.5 or later 7.0 releases, or JUCE 8");

namespace compat
{
// An exact comparison of floating-point values, said so (JUCE 8's; -Wfloat-equal lets it pass).
#if JUCE_MAJOR_VERSION >= 8
using juce::exactlyEqual;
#else
template <typename Type> constexpr bool exactlyEqual(Type a, Type b) noexcept
{
    return std::equal_to<Type>()(a, b);
}
#endif
} // namespace compat
#endif

#if defined(JUCE_AUDIO_BASICS_H_INCLUDED) && !defined(QV_COMPAT_AUDIO_BASICS)
#define QV_COMPAT_AUDIO_BASICS
namespace compat
{
#if JUCE_MAJOR_VERSION >= 8
template <typename Smoothing> using SmoothedValue = juce::SmoothedValue<float, Smoothing>;
#else
// JUCE 8 keeps the ramp when a new target lies within float precision of the current one (its
// approximatelyEqual); 7.0.5 restarts it unless the two are exactly equal.
template <typename Smoothing> class SmoothedValue : public juce::SmoothedValue<float, Smoothing>
{
public:
    void setTargetValue(float newValue) noexcept
    {
        const float current = this->getTargetValue();
        const bool finite = std::isfinite(newValue) && std::isfinite(current);
        const float difference = std::abs(newValue - current);
        const bool same = finite ? difference <= std::numeric_limits<float>::min() ||
                                       difference <= std::numeric_limits<float>::epsilon() *
                                                         std::max(std::abs(newValue), std::abs(current))
                                 : exactlyEqual(newValue, current);
        if (!same)
            juce::SmoothedValue<float, Smoothing>::setTargetValue(newValue);
    }
};
#endif
} // namespace compat
#endif

#if defined(JUCE_GRAPHICS_H_INCLUDED) && !defined(QV_COMPAT_GRAPHICS)
#define QV_COMPAT_GRAPHICS
namespace compat
{
// A font from a typeface, and one installed on the system by its family name.
inline juce::Font font(const juce::Typeface::Ptr& typeface, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(typeface).withHeight(height));
#else
    return juce::Font(typeface).withHeight(height);
#endif
}

inline juce::Font font(const juce::String& family, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(family, height, juce::Font::plain));
#else
    return juce::Font(family, height, juce::Font::plain);
#endif
}

// The width of a line of text in a font.
inline float stringWidth(const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth(font, text);
#else
    return font.getStringWidthFloat(text);
#endif
}
} // namespace compat
#endif

#if defined(JUCE_AUDIO_FORMATS_H_INCLUDED) && !defined(QV_COMPAT_AUDIO_FORMATS)
#define QV_COMPAT_AUDIO_FORMATS
namespace compat
{
// A writer of the format that owns the stream, or none (the stream is then left to the caller).
inline std::unique_ptr<juce::AudioFormatWriter> createWriter(juce::AudioFormat& format,
                                                             std::unique_ptr<juce::OutputStream>& stream,
                                                             double sampleRate, int channels, int bits)
{
#if JUCE_MAJOR_VERSION >= 8
    return format.createWriterFor(stream, juce::AudioFormatWriterOptions()
                                              .withSampleRate(sampleRate)
                                              .withNumChannels(channels)
                                              .withBitsPerSample(bits));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream.get(), sampleRate, (unsigned)channels, bits, {}, 0));
    if (writer != nullptr)
        stream.release(); // NOLINT(bugprone-unused-return-value): the writer owns the stream now
    return writer;
#endif
}
} // namespace compat
#endif

#if defined(JUCE_AUDIO_PROCESSORS_H_INCLUDED) && !defined(QV_COMPAT_AUDIO_PROCESSORS)
#define QV_COMPAT_AUDIO_PROCESSORS
namespace compat
{
// Every plug-in format the framework can host here.
inline void addDefaultFormats(juce::AudioPluginFormatManager& formats)
{
#if JUCE_MAJOR_VERSION >= 8
    juce::addDefaultFormatsToManager(formats);
#else
    formats.addDefaultFormats();
#endif
}
} // namespace compat
#endif

// The chain's exact output, pinned: for three presets at two rates, mono and stereo, a stretch of
// samples after two seconds of speech-like input and a hash of the whole render, as bit patterns.
// A change that alters the sound fails here and shows in review. QV_PRINT_GOLDEN=1 prints fresh
// lines for tests/golden/chain-output.txt instead of checking.

#include "ProcessorFixture.h"
#include "TestSignals.h"
#include "editor/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
constexpr int excerptStart = 96000, excerptLength = 200, renderLength = 132300;

struct Render
{
    juce::String key;
    juce::String line; // the key, the hash, then the excerpt of each channel
};

std::uint32_t bitsOf(float sample)
{
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    return bits;
}

Render render(int preset, double rate, int channels)
{
    ProcessorFixture fixture(rate, channels, 512);
    applyFactoryPreset(*fixture.processor, preset);
    const auto output = fixture.run(channels, renderLength, 512,
                                    [rate](int c, int i) { return signals::voiceLike(c, i, rate); });

    std::uint64_t hash = 14695981039346656037ull; // FNV-1a 64 over every sample's bits
    for (int i = 0; i < renderLength; ++i)
        for (int c = 0; c < channels; ++c)
            for (int shift = 0; shift < 32; shift += 8)
                hash = (hash ^ ((bitsOf(output.getSample(c, i)) >> shift) & 0xffu)) * 1099511628211ull;

    Render result;
    result.key = juce::String(factoryPresets()[(size_t)preset].name).replaceCharacter(' ', '_') + " " +
                 juce::String((int)rate) + " " + juce::String(channels);
    result.line = result.key + " " + juce::String::toHexString((juce::int64)hash).paddedLeft('0', 16);
    for (int c = 0; c < channels; ++c)
    {
        result.line << " ";
        for (int i = excerptStart; i < excerptStart + excerptLength; ++i)
            result.line << juce::String::toHexString((int)bitsOf(output.getSample(c, i))).paddedLeft('0', 8);
    }
    return result;
}

std::map<juce::String, juce::String> goldenLines()
{
    std::map<juce::String, juce::String> lines;
    juce::StringArray text;
    text.addLines(juce::File(QV_GOLDEN_FILE).loadFileAsString());
    for (const auto& line : text)
    {
        const auto fields = juce::StringArray::fromTokens(line, " ", "");
        if (fields.size() >= 3 && !line.startsWith("#"))
            lines[fields.joinIntoString(" ", 0, 3)] = line;
    }
    return lines;
}
} // namespace

TEST(GoldenOutput, EveryPresetRateAndLayoutGivesThePinnedSamples)
{
    if (QV_SANITIZED)
        GTEST_SKIP() << "sanitizer builds use the C library's scalar maths, whose last bits differ";
    const bool print = std::getenv("QV_PRINT_GOLDEN") != nullptr;
    const auto golden = goldenLines();
    for (int preset : {1, 3, 4})
        for (double rate : {44100.0, 48000.0})
            for (int channels : {1, 2})
            {
                const auto result = render(preset, rate, channels);
                if (print)
                {
                    std::printf("%s\n", result.line.toRawUTF8());
                    continue;
                }
                const auto found = golden.find(result.key);
                ASSERT_NE(found, golden.end()) << "no golden line for " << result.key;
                EXPECT_EQ(result.line, found->second) << result.key;
            }
}

/*
 * Holds the table of output formats the renderer writes, keyed by extension. From each entry it
 * derives the offered depths, the libsndfile format word and the sample rate to write.
 * findFormat() returns a pointer into this static table, so the pointer lasts for the whole
 * program. The extension lists for help and messages come from the same table, in its order.
 */
#include "audio/SoundFormats.h"

#include <sndfile.h>

namespace
{
// The rates each of these codecs accepts, in ascending order, which rateFor() relies on.
const juce::Array<int> mp3Rates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
const juce::Array<int> opusRates{8000, 12000, 16000, 24000, 48000};

// A .wav grows into RF64 past 4 GiB by itself (the writer downgrades smaller files to WAV).
constexpr const char* allTags =
    "title artist album tracknumber date genre comment copyright license software";
// RIFF keeps every shared tag but the license, and AIFF only five of them.
constexpr const char* riffTags = "title artist album tracknumber date genre comment copyright software";
constexpr const char* aiffTags = "title artist comment copyright software";

// wav and rf64 share SF_FORMAT_RF64 and differ only in extension, shown name and whether they can
// be piped; aiff and aif are one format under two extensions.
const SoundFormat formats[] = {
    {"wav", "WAV", SF_FORMAT_RF64, false, true, {}, riffTags, true},
    {"rf64", "RF64", SF_FORMAT_RF64, false, false, {}, riffTags, true},
    {"w64", "W64", SF_FORMAT_W64, false, false, {}, "", false},
    {"aiff", "AIFF", SF_FORMAT_AIFF, false, false, {}, aiffTags, false},
    {"aif", "AIFF", SF_FORMAT_AIFF, false, false, {}, aiffTags, false},
    {"caf", "CAF", SF_FORMAT_CAF, false, false, {}, allTags, false},
    {"flac", "FLAC", SF_FORMAT_FLAC, false, true, {}, allTags, false},
    {"ogg", "Ogg Vorbis", SF_FORMAT_OGG, true, true, {}, allTags, false},
    {"opus", "Ogg Opus", SF_FORMAT_OGG, true, true, opusRates, allTags, false},
    {"mp3", "MP3", SF_FORMAT_MPEG, true, true, mp3Rates, allTags, false},
};
} // namespace

juce::String SampleDepth::describe() const
{
    return juce::String(bits) + (isFloat ? "-bit float" : "-bit");
}

juce::Array<SampleDepth> SoundFormat::depths() const
{
    if (lossy)
        return {};
    // AIFF and FLAC are offered no 32-bit depth, integer or float.
    if (majorFormat == SF_FORMAT_AIFF || majorFormat == SF_FORMAT_FLAC)
        return {SampleDepth{16, false}, SampleDepth{24, false}};
    return {SampleDepth{16, false}, SampleDepth{24, false}, SampleDepth{32, false}, SampleDepth{32, true}};
}

juce::StringArray SoundFormat::tags() const
{
    return juce::StringArray::fromTokens(keptTags, false);
}

int SoundFormat::sndfileFormat(SampleDepth depth) const
{
    // Opus and Vorbis share the OGG major format, so the extension tells them apart; lossy formats
    // ignore `depth`.
    if (juce::String(extension) == "opus")
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    if (majorFormat == SF_FORMAT_OGG)
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    if (majorFormat == SF_FORMAT_MPEG)
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    if (depth.isFloat)
        return majorFormat | SF_FORMAT_FLOAT;
    // Any whole-number depth other than 16 or 24 is written as 32-bit PCM.
    return majorFormat | (depth.bits == 16   ? SF_FORMAT_PCM_16
                          : depth.bits == 24 ? SF_FORMAT_PCM_24
                                             : SF_FORMAT_PCM_32);
}

int SoundFormat::rateFor(int inputRate) const
{
    // An input rate the format holds passes unchanged. Otherwise the first higher listed rate is
    // chosen, or the highest one when the input is above all of them: for MP3, 10000 gives 11025
    // and 96000 gives 48000.
    if (rates.isEmpty() || rates.contains(inputRate))
        return inputRate;
    for (const int rate : rates)
        if (rate > inputRate)
            return rate;
    return rates.getLast();
}

const SoundFormat* findFormat(const juce::String& extension)
{
    for (const auto& format : formats)
        if (extension.equalsIgnoreCase(format.extension))
            return &format;
    return nullptr;
}

juce::StringArray writableExtensions()
{
    juce::StringArray extensions;
    for (const auto& format : formats)
        extensions.add(format.extension);
    return extensions;
}

juce::String pipeableExtensions()
{
    juce::StringArray extensions;
    for (const auto& format : formats)
        if (format.pipeable)
            extensions.add(format.extension);
    // All but the last extension are joined with commas, and the last follows " or ".
    return extensions.joinIntoString(", ", 0, extensions.size() - 1) + " or " +
           extensions[extensions.size() - 1];
}

SampleDepth depthForBits(int bits)
{
    // Only 32 bits means float, so --bits 32 never picks 32-bit PCM.
    return {bits, bits == 32};
}

/*
 * Turns a FileReport into a few aligned lines for people, and a list of them into one JSON
 * document with the tool's version. Text and JSON take their warnings from the same helper, so
 * both say the same thing. A level that is not finite (silence's minus infinity) prints as "-inf"
 * in text and becomes null in JSON. A failed file's JSON entry carries only its input, ok and
 * error.
 */
#include "Report.h"

#include <cmath>

namespace
{
juce::String number(double value, const char* unit)
{
    const juce::String text = std::isfinite(value) ? juce::String(value, 1) : juce::String("-inf");
    return (text + " " + unit).paddedLeft(' ', 12);
}

// Rounds to two decimals (-23.456 gives -23.46); a void var is written by JSON::toString as null.
juce::var jsonNumber(double value)
{
    return std::isfinite(value) ? juce::var(std::round(value * 100.0) / 100.0) : juce::var();
}

juce::var levelsObject(const Levels& levels)
{
    // The DynamicObject is reference-counted and is owned by the var it is returned as.
    auto* object = new juce::DynamicObject();
    object->setProperty("peakDbfs", jsonNumber(levels.peakDb));
    object->setProperty("integratedLufs", jsonNumber(levels.loudnessLufs));
    object->setProperty("loudnessRangeLu", jsonNumber(levels.rangeLu));
    return object;
}

// What the user should know about a file that rendered.
juce::StringArray warningsOf(const FileReport& r)
{
    juce::StringArray warnings;
    // The count picks singular or plural: 1 gives "1 sample was out of range…", 3 gives "3 samples
    // were…".
    if (r.outOfRangeSamples > 0)
        warnings.add(juce::String(r.outOfRangeSamples) +
                     (r.outOfRangeSamples == 1 ? " sample was" : " samples were") +
                     " out of range (not finite, or above +60 dBFS) and rendered as silence");
    return warnings;
}
} // namespace

juce::String textReport(const FileReport& r)
{
    juce::String text;
    text << r.input << " -> " << r.output << "\n";
    text << "  " << juce::String(r.seconds, 1) << " s, " << (r.channels == 1 ? "mono" : "stereo") << ", "
         << juce::String((int)r.sampleRate) << " Hz, " << r.format;
    // Bits of 0 add nothing to the line; 32 is printed as "32-bit float", any other count as
    // "<n>-bit".
    if (r.bits > 0)
        text << " " << (r.bits == 32 ? juce::String("32-bit float") : juce::String(r.bits) + "-bit");
    text << "\n";
    text << "                  before       after\n";
    text << "  peak      " << number(r.before.peakDb, "dBFS") << number(r.after.peakDb, "dBFS") << "\n";
    text << "  loudness  " << number(r.before.loudnessLufs, "LUFS") << number(r.after.loudnessLufs, "LUFS")
         << "\n";
    text << "  range     " << number(r.before.rangeLu, "LU") << number(r.after.rangeLu, "LU") << "\n";
    if (r.picture.isNotEmpty())
        text << "  picture   " << r.picture << "\n";
    for (const auto& warning : warningsOf(r))
        text << "  warning   " << warning << "\n";
    return text;
}

juce::String jsonReport(const std::vector<FileReport>& reports, const juce::String& version)
{
    juce::Array<juce::var> files;
    for (const auto& r : reports)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("input", r.input);
        object->setProperty("ok", r.ok);
        // Error only for failures; output, levels and warnings only for successes.
        if (!r.ok)
        {
            object->setProperty("error", r.error);
        }
        else
        {
            object->setProperty("output", r.output);
            object->setProperty("format", r.format);
            // No plain depth (bits 0) is written as null rather than 0.
            object->setProperty("bits", r.bits > 0 ? juce::var(r.bits) : juce::var());
            object->setProperty("seconds", jsonNumber(r.seconds));
            object->setProperty("sampleRate", r.sampleRate);
            object->setProperty("channels", r.channels);
            object->setProperty("before", levelsObject(r.before));
            object->setProperty("after", levelsObject(r.after));
            object->setProperty("picture", r.picture.isNotEmpty() ? juce::var(r.picture) : juce::var());
            object->setProperty("outOfRangeSamples", r.outOfRangeSamples);
            juce::Array<juce::var> warnings;
            for (const auto& warning : warningsOf(r))
                warnings.add(warning);
            object->setProperty("warnings", warnings);
        }
        files.add(object);
    }
    auto* root = new juce::DynamicObject();
    root->setProperty("version", version);
    root->setProperty("files", files);
    // The false asks JSON::toString for a spread-out, indented layout rather than a single line; a
    // newline ends the document.
    return juce::JSON::toString(juce::var(root), false) + "\n";
}

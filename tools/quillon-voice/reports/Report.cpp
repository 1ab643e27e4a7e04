/*
 * Turns each FileReport into a few lines of text or a JSON object, and sums a batch's JSON objects
 * into totals. Text and JSON take their warnings from the same warningsOf, so both list the same
 * ones. JSON numbers pass through jsonNumber, which rounds to two decimals and writes non-finite
 * values as null. A skipped file's JSON repeats the object stored from the earlier run, with its
 * paths and skipped flag set. Because batchTotals reads the JSON objects back rather than the
 * FileReports, skipped files contribute the seconds stored from that earlier run.
 */
#include "reports/Report.h"

#include <cmath>

#include "compat/FrameworkCompat.h"

namespace
{
juce::String number(double value, const char* unit)
{
    // Non-finite values, such as the loudness of silence, print as "-inf". Padding to 12
    // characters keeps the columns aligned, e.g. -23.04 LUFS becomes "-23.0 LUFS" right-aligned.
    const juce::String text = std::isfinite(value) ? juce::String(value, 1) : juce::String("-inf");
    return (text + " " + unit).paddedLeft(' ', 12);
}

juce::var jsonNumber(double value)
{
    // E.g. -23.456 becomes -23.46, while NaN or infinity becomes a void var, written as null.
    return std::isfinite(value) ? juce::var(std::round(value * 100.0) / 100.0) : juce::var();
}

juce::var levelsObject(const Levels& levels)
{
    // The var this converts to on return holds the new object by reference count.
    auto* object = new juce::DynamicObject();
    object->setProperty("peakDbfs", jsonNumber(levels.peakDb));
    object->setProperty("truePeakDbtp", jsonNumber(levels.truePeakDb));
    object->setProperty("integratedLufs", jsonNumber(levels.loudnessLufs));
    object->setProperty("loudnessRangeLu", jsonNumber(levels.rangeLu));
    object->setProperty("rmsDbfs", jsonNumber(levels.rmsDb));
    object->setProperty("noiseFloorDbfs", jsonNumber(levels.noiseFloorDb));
    return object;
}

juce::var deliveryObject(const DeliveryResult& result)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("target", result.target);
    object->setProperty("met", result.met());
    object->setProperty("gainDb", jsonNumber(result.gainDb));
    object->setProperty("limitingDb", jsonNumber(result.limitingDb));
    object->setProperty("shortfallDb", jsonNumber(result.shortfallDb));
    object->setProperty("expansionDb", jsonNumber(result.expansionDb));
    // An empty note or advice becomes null rather than an empty string.
    object->setProperty("note", result.note.isNotEmpty() ? juce::var(result.note) : juce::var());
    juce::Array<juce::var> checks;
    for (const auto& check : result.checks)
    {
        auto* item = new juce::DynamicObject();
        item->setProperty("rule", check.rule);
        item->setProperty("measured", check.measured);
        item->setProperty("met", check.met);
        item->setProperty("advice", check.advice.isNotEmpty() ? juce::var(check.advice) : juce::var());
        checks.add(item);
    }
    object->setProperty("checks", checks);
    return object;
}

juce::String deliveryText(const DeliveryResult& result)
{
    juce::String text;
    // The clause about lowered pauses appears only when expansionDb is positive.
    text << "  target    " << result.target << ": " << (result.met() ? "met" : "NOT MET") << " (gain "
         << juce::String(result.gainDb, 1) << " dB, limiting " << juce::String(result.limitingDb, 1) << " dB"
         << (result.expansionDb > 0.0
                 ? ", pauses lowered by up to " + juce::String(result.expansionDb, 1) + " dB"
                 : juce::String())
         << ")\n";
    for (const auto& check : result.checks)
    {
        text << "            " << (check.met ? "met      " : "not met  ") << check.rule << ": "
             << check.measured << "\n";
        if (check.advice.isNotEmpty())
            text << "                     " << check.advice << "\n";
    }
    if (result.note.isNotEmpty())
        text << "            " << result.note << "\n";
    // A shortfall is printed only when positive, with the option that caps limiting.
    if (result.shortfallDb > 0.0)
        text << "            the level is " << juce::String(result.shortfallDb, 1)
             << " dB short: reaching it needs more limiting than the cap allows (--max-limiting)\n";
    return text;
}

// What the user should know about a file that rendered.
juce::StringArray warningsOf(const FileReport& r)
{
    juce::StringArray warnings;
    // The file's own notes come first, then the count of out-of-range samples, with singular or
    // plural wording.
    warnings.addArray(r.notes);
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
    // A skipped file gets only its paths and one line, with no levels.
    if (r.skipped)
        return r.input + " -> " + r.output +
               "\n  skipped: complete from an earlier run with these settings\n";
    // both is true for a rendered file: the rows then carry before and after columns, and the
    // first line names the output.
    const bool both = !r.analyzed;
    auto row = [&](const char* label, double before, double after, const char* unit)
    { text << label << number(before, unit) << (both ? number(after, unit) : juce::String()) << "\n"; };
    text << r.input << (both ? " -> " + r.output : juce::String()) << "\n";
    text << "  " << juce::String(r.seconds, 1) << " s, " << (r.channels == 1 ? "mono" : "stereo") << ", "
         << juce::String((int)r.sampleRate) << " Hz, " << r.inputFormat;
    if (both)
    {
        text << " -> " << r.format;
        if (r.depth.bits > 0)
            text << " " << r.depth.describe();
        // Any difference in rate, however small, is reported as resampling.
        if (!compat::exactlyEqual(r.outputRate, r.sampleRate))
            text << ", resampled to " << juce::String((int)r.outputRate) << " Hz";
    }
    text << "\n";
    // Printed only when denoising was set above zero, e.g. 0.5 shows "50 %".
    if (r.denoise && *r.denoise > 0.0f)
        text << "  denoised  " << juce::String(juce::roundToInt(*r.denoise * 100.0f))
             << " %, with the noise learnt from the whole input\n";
    // The headings line up with number's 12-character columns after the 12-character labels.
    text << (both ? "                  before       after\n" : "                   input\n");
    row("  peak      ", r.before.peakDb, r.after.peakDb, "dBFS");
    row("  true peak ", r.before.truePeakDb, r.after.truePeakDb, "dBTP");
    row("  loudness  ", r.before.loudnessLufs, r.after.loudnessLufs, "LUFS");
    row("  range     ", r.before.rangeLu, r.after.rangeLu, "LU");
    row("  RMS       ", r.before.rmsDb, r.after.rmsDb, "dBFS");
    row("  noise     ", r.before.noiseFloorDb, r.after.noiseFloorDb, "dBFS");
    if (r.delivery)
        text << deliveryText(*r.delivery);
    if (r.picture.isNotEmpty())
        text << "  picture   " << r.picture << "\n";
    for (const auto& warning : warningsOf(r))
        text << "  warning   " << warning << "\n";
    return text;
}

juce::var jsonFileReport(const FileReport& r)
{
    if (r.skipped)
    {
        // As the run that made the output reported it.
        auto earlier = r.earlier.clone();
        if (auto* object = earlier.getDynamicObject())
        {
            object->setProperty("input", r.input);
            object->setProperty("output", r.output);
            object->setProperty("skipped", true);
        }
        return earlier;
    }
    auto* object = new juce::DynamicObject();
    object->setProperty("input", r.input);
    object->setProperty("ok", r.ok);
    // A failed file carries only input, ok and error.
    if (!r.ok)
    {
        object->setProperty("error", r.error);
        return object;
    }
    object->setProperty("inputFormat", r.inputFormat);
    object->setProperty("seconds", jsonNumber(r.seconds));
    object->setProperty("sampleRate", r.sampleRate);
    object->setProperty("channels", r.channels);
    object->setProperty("before", levelsObject(r.before));
    // A file that was only analysed stops at its input levels, so output, format and after are
    // absent.
    if (!r.analyzed)
    {
        object->setProperty("output", r.output);
        object->setProperty("format", r.format);
        // A depth of zero bits or fewer is written as null.
        object->setProperty("bits", r.depth.bits > 0 ? juce::var(r.depth.bits) : juce::var());
        object->setProperty("float", r.depth.isFloat);
        object->setProperty("outputSampleRate", r.outputRate);
        object->setProperty("denoisePercent",
                            r.denoise ? juce::var(juce::roundToInt(*r.denoise * 100.0f)) : juce::var());
        object->setProperty("after", levelsObject(r.after));
        object->setProperty("delivery", r.delivery ? deliveryObject(*r.delivery) : juce::var());
    }
    object->setProperty("picture", r.picture.isNotEmpty() ? juce::var(r.picture) : juce::var());
    object->setProperty("outOfRangeSamples", r.outOfRangeSamples);
    juce::Array<juce::var> warnings;
    for (const auto& warning : warningsOf(r))
        warnings.add(warning);
    object->setProperty("warnings", warnings);
    return object;
}

juce::var batchTotals(const juce::Array<juce::var>& files)
{
    int failures = 0, skipped = 0, missed = 0;
    double seconds = 0.0;
    for (const auto& file : files)
    {
        // A report without a true ok, including a missing one, counts only as a failure, and its
        // seconds are not added.
        if (!(bool)file["ok"])
        {
            ++failures;
            continue;
        }
        skipped += (bool)file["skipped"] ? 1 : 0;
        missed += reportsMissedTarget(file) ? 1 : 0;
        // Seconds are read back from the JSON, where they were already rounded to two decimals.
        seconds += (double)file["seconds"];
    }
    auto* totals = new juce::DynamicObject();
    totals->setProperty("files", files.size());
    totals->setProperty("failures", failures);
    totals->setProperty("skipped", skipped);
    totals->setProperty("missedTargets", missed);
    totals->setProperty("seconds", jsonNumber(seconds));
    // Hours are rounded to four decimals, e.g. 5400 s gives 1.5.
    totals->setProperty("hours", std::round(seconds / 3600.0 * 10000.0) / 10000.0);
    return totals;
}

juce::String jsonReport(const std::vector<FileReport>& reports, const juce::String& version,
                        const juce::var& shard)
{
    juce::Array<juce::var> files;
    for (const auto& r : reports)
        files.add(jsonFileReport(r));
    auto* root = new juce::DynamicObject();
    root->setProperty("version", version);
    // A shard that is not an object, such as a void var, leaves the key out.
    if (shard.isObject())
        root->setProperty("shard", shard);
    root->setProperty("files", files);
    root->setProperty("totals", batchTotals(files));
    // Passing false lays the JSON out over several lines; a newline ends the document.
    return juce::JSON::toString(juce::var(root), false) + "\n";
}

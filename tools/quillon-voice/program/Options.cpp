/*
 * Turns the command-line arguments into Options and rejects combinations that cannot run.
 * OptionParser walks the arguments once, offering each flag to the run, output, delivery and
 * setting groups in turn, and records every flag except --merge-reports and the quiet ones.
 * parseOptions then builds the delivery target from the values gathered, applies the audiobook
 * denoise default and checks the whole. Questions (--help, --version, --list-presets) skip those
 * checks, --merge-reports skips all but its own, and the rest depend on whether there are inputs
 * and whether --analyze was given.
 */
#include "program/Options.h"
#include "audio/SoundFormats.h"
#include "audio/Tags.h"

#include "editor/FactoryPresets.h"
#include "processor/Parameters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "compat/FrameworkCompat.h"

namespace
{
// Pairs a percentage flag with the processor parameter it sets; takePercentOption looks flags up
// in percentOptions.
struct PercentOption
{
    const char* flag;
    const char* id;
};

// The five flags that each set a parameter from 0 to 100 percent.
constexpr PercentOption percentOptions[] = {{"--echo", ParamIDs::echo},
                                            {"--noise", ParamIDs::noise},
                                            {"--clarity", ParamIDs::clarity},
                                            {"--deess", ParamIDs::deess},
                                            {"--punch", ParamIDs::punch}};

// A finite number filling the whole text, optionally followed by `suffix` (any case).
std::optional<double> parseNumber(juce::String text, const char* suffix)
{
    // Spaces around the number and before the suffix are allowed: " 50 % " trims to "50 %", loses
    // the "%" and trims again to "50".
    text = text.trim();
    if (text.endsWithIgnoreCase(suffix))
        text = text.dropLastCharacters((int)std::strlen(suffix)).trimEnd();
    // A text that was blank or only the suffix is no number.
    if (text.isEmpty())
        return std::nullopt;
    const std::string s = text.toStdString();
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    // strtod must consume every byte, so "12abc" is rejected; infinity, NaN and values that
    // overflow to infinity are rejected too.
    if (end != s.c_str() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

float parseInRange(const juce::String& flag, const juce::String& text, const char* suffix, double low,
                   double high, const char* unit)
{
    const auto value = parseNumber(text, suffix);
    if (!value)
        throw UsageError((flag + ": '" + text + "' is not a number").toStdString());
    if (*value < low || *value > high)
        throw UsageError(
            (flag + ": " + text + " is outside " + juce::String(low) + ".." + juce::String(high) + " " + unit)
                .toStdString());
    // Narrowed to float only after the range check on the double.
    return (float)*value;
}

// A whole number from `low` to `high` (of `unit`, which may also end the text), or UsageError.
int parseWholeNumber(const juce::String& flag, const juce::String& text, const char* unit, int low, int high)
{
    // The unit doubles as an optional suffix, so --rate 48000Hz and --rate 48000 both give 48000.
    const auto value = parseNumber(text, unit);
    // Fractions fail the comparison with their floor: 2.5 is rejected, 2.0 passes as 2. The range
    // is checked before the cast, so the int conversion stays in range.
    if (!value || *value < low || *value > high || !compat::exactlyEqual(*value, std::floor(*value)))
        throw UsageError((flag + ": '" + text + "' is not a whole number" +
                          (*unit != 0 ? juce::String(" of ") + unit : juce::String()) + " from " +
                          juce::String(low) + " to " + juce::String(high))
                             .toStdString());
    return (int)*value;
}

// Matches a factory preset by name, ignoring case and surrounding spaces; -1 when none matches,
// which takePreset turns into an error.
int presetIndexFor(const juce::String& name)
{
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (name.trim().equalsIgnoreCase(presets[i].name))
            return (int)i;
    return -1;
}

// Quoted and comma-separated, for the unknown-preset message.
juce::String presetNames()
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets())
        names.add(juce::String("\"") + preset.name + "\"");
    return names.joinIntoString(", ");
}

// All extensions but the last are joined with commas and "or" precedes the last: extensions a, b,
// c give "a, b or c".
juce::String formatList()
{
    const auto extensions = writableExtensions();
    return extensions.joinIntoString(", ", 0, extensions.size() - 1) + " or " +
           extensions[extensions.size() - 1];
}

// The delivery asked for by --target and the options that adjust it.
std::optional<DeliveryTarget> deliveryFrom(const juce::String& targetName, std::optional<double> loudness,
                                           std::optional<double> truePeak, std::optional<double> maxLimiting)
{
    // Neither --target nor --loudness means no delivery at all, and then --true-peak and
    // --max-limiting have nothing to adjust.
    if (targetName.isEmpty() && !loudness)
    {
        if (truePeak || maxLimiting)
            throw UsageError("--true-peak and --max-limiting go with --loudness or --target");
        return std::nullopt;
    }
    DeliveryTarget target;
    if (targetName.isNotEmpty())
    {
        // The named target supplies the starting values; the options below overwrite only the
        // fields they name.
        const auto named = namedTarget(targetName);
        if (!named)
            throw UsageError(
                ("--target: unknown target '" + targetName + "' (use " + targetNames() + ")").toStdString());
        target = *named;
        // An audiobook target sets an RMS level, so a LUFS loudness cannot replace it.
        if (loudness && target.audiobook)
            throw UsageError("--loudness does not go with --target audiobook, which sets an RMS level");
    }
    if (loudness)
    {
        // The name records the change: a --target typed " Name " with --loudness becomes "name,
        // adjusted", and --loudness alone gives "custom".
        target.name =
            targetName.isEmpty() ? juce::String("custom") : targetName.trim().toLowerCase() + ", adjusted";
        // One loudness serves stereo and mono alike, replacing both of the target's levels.
        target.stereoLufs = target.monoLufs = *loudness;
    }
    if (truePeak)
        target.ceilingDbtp = *truePeak;
    if (maxLimiting)
        target.maxLimitingDb = *maxLimiting;
    return target;
}
// The options for large batches, against each other and the rest.
void checkBatchOptions(const Options& options)
{
    // Only inputs typed on the command line are seen here; the files named by --inputs are read
    // later, in planBatch.
    const bool fromStdin = options.inputs.contains("-");
    if (!options.inputLists.isEmpty() && fromStdin)
        throw UsageError("--inputs does not go with - (standard input) as an input");
    if (options.shard && (fromStdin || options.output == "-"))
        throw UsageError("--shard splits a batch of files; it does not go with standard input or output");
    if (options.keepFolders && options.outDir.isEmpty())
        throw UsageError("--keep-folders mirrors the inputs' folders under --out-dir DIR; name one");
    if (options.base.isNotEmpty() && !options.keepFolders)
        throw UsageError("--base goes with --keep-folders");
    if (options.skipExisting && (options.analyze || options.output == "-" || options.picture.isNotEmpty()))
        throw UsageError("--skip-existing is for audio files written by a batch; it does not go with "
                         "--analyze, -o - or --picture");
}

// Reads the arguments one by one into Options; the checks of the whole come after.
class OptionParser
{
public:
    // Keeps a reference to the arguments, so they must outlive the parser.
    explicit OptionParser(const juce::StringArray& arguments) : args(arguments) {}

    Options parse()
    {
        // i is a member so that value() can advance it past a value taken from the next argument.
        for (i = 0; i < args.size(); ++i)
            takeArgument();
        return options;
    }

    // What the delivery options asked for, once all are read.
    std::optional<DeliveryTarget> delivery() const
    {
        return deliveryFrom(targetName, loudness, truePeak, maxLimiting);
    }

    const juce::StringArray& renderingOptions() const { return rendering; }

private:
    void takeArgument()
    {
        arg = args[i];
        // After "--", anything not starting with "-", and a lone "-" are inputs; after "--" even a
        // file named "-x" is an input.
        if (onlyInputs || !arg.startsWith("-") || arg == "-")
        {
            options.inputs.add(arg);
            return;
        }
        if (arg == "--")
        {
            onlyInputs = true;
            return;
        }
        // "--name=value" and "--name value" are the same.
        inlineValue.reset();
        // Only long options split at "=": "--rate=48000" gives arg --rate and value 48000, while
        // "-j=4" stays whole and is reported as unknown.
        if (arg.startsWith("--") && arg.containsChar('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf("=", false, false);
            arg = arg.upToFirstOccurrenceOf("=", false, false);
        }
        // Records the flag name without its value, for checkMergeReports to list; every flag but
        // --merge-reports, -q and --quiet counts as a rendering option.
        if (arg != "--merge-reports" && arg != "-q" && arg != "--quiet")
            rendering.add(arg);
        // Reset for each argument, so the check below sees whether this flag's handler asked for a
        // value.
        valueUsed = false;
        // Groups are tried in order and stop at the first that knows the flag; takeSettingOption
        // falls back to the percentage flags, so false from all four means no group knew it.
        if (!takeRunOption() && !takeOutputOption() && !takeDeliveryOption() && !takeSettingOption())
            throw UsageError(("unknown option " + arg).toStdString());
        // A flag that takes no value but was given one inline, as in "--json=yes", is an error
        // instead of the value being ignored.
        if (inlineValue && !valueUsed)
            throw UsageError((arg + " takes no value").toStdString());
    }

    // Returns the inline value when there is one, else consumes the next argument whatever it
    // looks like, so "-o -" takes "-" and "--out-dir x" makes the loop skip x. A flag that ends
    // the arguments throws.
    juce::String value()
    {
        valueUsed = true;
        if (inlineValue)
            return *inlineValue;
        if (i + 1 >= args.size())
            throw UsageError((arg + " needs a value").toStdString());
        return args[++i];
    }

    bool is(const char* name) const { return arg == name; }
    bool is(const char* shortName, const char* name) const { return arg == shortName || arg == name; }

    // What the run does and how it reports.
    bool takeRunOption()
    {
        // Repeating a flag is not an error: booleans stay set, single values are overwritten by
        // the last one, and each --inputs adds another list.
        if (is("-h", "--help"))
            options.help = true;
        else if (is("--version"))
            options.version = true;
        else if (is("--list-presets"))
            options.listPresets = true;
        else if (is("--analyze"))
            options.analyze = true;
        else if (is("-j", "--jobs"))
            options.jobs = parseWholeNumber("--jobs", value(), "", 1, 256);
        else if (is("--json"))
            options.json = true;
        else if (is("--inputs"))
            options.inputLists.add(value());
        else if (is("--shard"))
            takeShard();
        else if (is("--keep-folders"))
            options.keepFolders = true;
        else if (is("--base"))
            options.base = value();
        else if (is("--skip-existing"))
            options.skipExisting = true;
        else if (is("--merge-reports"))
            options.mergeReports = true;
        else if (is("-q", "--quiet"))
            options.quiet = true;
        else if (is("-f", "--force"))
            options.force = true;
        else
            return false;
        return true;
    }

    // Where the outputs go and what they are.
    bool takeOutputOption()
    {
        // -o and --out-dir only store their text here; checkOutputs later decides which
        // combination is valid.
        if (is("-o", "--output"))
            options.output = value();
        else if (is("-d", "--out-dir"))
            options.outDir = value();
        else if (is("--format"))
            takeFormat();
        else if (is("--bits"))
            takeBits();
        else if (is("--rate"))
            options.rate = parseWholeNumber(arg, value(), "Hz", 8000, 384000);
        else if (is("--bitrate"))
            options.encoding.bitrateKbps = parseWholeNumber(arg, value(), "kbps", 6, 320);
        else if (is("--quality"))
            options.encoding.quality = parseWholeNumber(arg, value(), "", 0, 10);
        else if (is("--tag"))
            takeTag();
        else if (is("--picture"))
            options.picture = value();
        else
            return false;
        return true;
    }

    bool takeDeliveryOption()
    {
        // Delivery values stay in the parser until delivery() combines them after all arguments,
        // so their order on the command line does not matter.
        if (is("--target"))
            targetName = value();
        else if (is("--loudness"))
            loudness = parseInRange(arg, value(), "LUFS", -70.0, -5.0, "LUFS");
        else if (is("--true-peak"))
            truePeak = parseInRange(arg, value(), "dBTP", -20.0, 0.0, "dBTP");
        else if (is("--max-limiting"))
            maxLimiting = parseInRange(arg, value(), "dB", 0.0, 24.0, "dB");
        else
            return false;
        return true;
    }

    // The processor's settings.
    bool takeSettingOption()
    {
        // Processor parameters are appended in the order given, so a parameter given twice appears
        // twice in options.parameters.
        if (is("--preset"))
            takePreset();
        else if (is("--leveler"))
            takeLeveler();
        else if (is("--out"))
            options.parameters.add({ParamIDs::out, parseInRange(arg, value(), "dB", -24.0, 24.0, "dB")});
        else if (is("--state"))
            options.stateFile = value();
        else if (is("--save-state"))
            options.saveState = value();
        else if (is("--denoise"))
            takeDenoise();
        else
            return takePercentOption();
        return true;
    }

    bool takePercentOption()
    {
        // Each percentage flag stores its 0 to 100 value as given, not divided by 100 as --denoise
        // is.
        for (const auto& option : percentOptions)
            if (arg == option.flag)
            {
                options.parameters.add({option.id, parseInRange(arg, value(), "%", 0.0, 100.0, "%")});
                return true;
            }
        return false;
    }

    void takeFormat()
    {
        // Normalised so " .MP3" and "mp3" name the same format; the normalised text is what is
        // stored.
        options.format = value().trim().trimCharactersAtStart(".").toLowerCase();
        if (findFormat(options.format) == nullptr)
            throw UsageError(("--format: unknown format '" + options.format + "' (use " + formatList() + ")")
                                 .toStdString());
    }

    void takeBits()
    {
        const auto text = value();
        // Exact comparisons accept "24" or "24.0" but reject 24.5, and "24bit" is no number at
        // all.
        const auto bits = parseNumber(text, "");
        if (!bits || !(compat::exactlyEqual(*bits, 16.0) || compat::exactlyEqual(*bits, 24.0) ||
                       compat::exactlyEqual(*bits, 32.0)))
            throw UsageError(("--bits: '" + text + "' is not 16, 24 or 32").toStdString());
        options.bits = (int)*bits;
    }

    void takeTag()
    {
        const auto text = value();
        // The key is the text before the first '=', trimmed and lowercased; the value is
        // everything after it, untouched, so "Title=a=b" sets title to "a=b".
        const auto key = text.upToFirstOccurrenceOf("=", false, false).trim().toLowerCase();
        if (!text.containsChar('=') || key.isEmpty())
            throw UsageError(("--tag: '" + text + "' is not KEY=VALUE").toStdString());
        // An unknown key is not an error: it becomes a warning, which the reports list, and the
        // tag is dropped.
        if (tagKeys().contains(key))
            options.tags[key] = text.fromFirstOccurrenceOf("=", false, false);
        else
            options.warnings.add("--tag " + key + ": not a tag the formats share (" +
                                 tagKeys().joinIntoString(", ") + "); dropped");
    }

    void takeShard()
    {
        const auto text = value();
        // An empty result from parseShard stands for text that is not K/N in range.
        options.shard = parseShard(text);
        if (!options.shard)
            throw UsageError(
                ("--shard: '" + text + "' is not K/N with N at least 1 and K from 0 to N-1").toStdString());
    }

    void takePreset()
    {
        // The preset text is kept as typed, alongside the index that was matched.
        options.preset = value();
        options.presetIndex = presetIndexFor(options.preset);
        if (options.presetIndex < 0)
            throw UsageError(
                ("--preset: unknown preset '" + options.preset + "'; the presets are " + presetNames())
                    .toStdString());
    }

    // --denoise alone is the whole amount; --denoise=AMOUNT sets it (its value only after "=", so
    // that an input file is never taken for one).
    void takeDenoise()
    {
        // With an inline value the percentage is scaled to 0..1, so --denoise=40 gives 0.4; alone
        // it gives 1. value() is called only when an inline value exists, so no following argument
        // is consumed.
        options.denoise = inlineValue ? parseInRange(arg, value(), "%", 0.0, 100.0, "%") / 100.0f : 1.0f;
    }

    void takeLeveler()
    {
        // Case and spaces are ignored: "ON" sets the leveler parameter to 1, "off" to 0.
        const auto text = value().trim().toLowerCase();
        if (text != "on" && text != "off")
            throw UsageError(("--leveler: '" + text + "' is not on or off").toStdString());
        options.parameters.add({ParamIDs::leveler, text == "on" ? 1.0f : 0.0f});
    }

    const juce::StringArray& args;
    int i = 0;
    juce::String arg;
    // Set only for --name=value and cleared at the start of each argument.
    std::optional<juce::String> inlineValue;
    // Whether the current flag's handler called value(), for the takes-no-value check.
    bool valueUsed = false;
    // Set by "--" and not cleared, so every later argument is an input.
    bool onlyInputs = false;
    Options options;
    juce::String targetName;
    // Gathered apart from Options and combined only by delivery().
    std::optional<double> loudness, truePeak, maxLimiting;
    juce::StringArray rendering; // for --merge-reports, which takes none
};

void checkMergeReports(const Options& options, const juce::StringArray& renderingOptions)
{
    // Any other flag, even --json, makes the merge a usage error; the message lists them as typed,
    // without their values.
    if (!renderingOptions.isEmpty())
        throw UsageError(("--merge-reports takes report files and no other option (" +
                          renderingOptions.joinIntoString(" ") + ")")
                             .toStdString());
    if (options.inputs.isEmpty())
        throw UsageError("--merge-reports needs the report files (- for standard input)");
}

// With no inputs, only --save-state has something to do.
void checkNoInputs(const Options& options)
{
    // Without inputs only --save-state has work, and it must not be given an output.
    if (options.saveState.isEmpty())
        throw UsageError("no input files (see --help)");
    if (options.output.isNotEmpty() || options.outDir.isNotEmpty() || options.picture.isNotEmpty())
        throw UsageError("an output was named but no input files");
}

bool manyInputs(const Options& options)
{
    // An input list counts as many inputs even if it holds one name, since its length is not known
    // until it is read.
    return options.inputs.size() > 1 || !options.inputLists.isEmpty();
}

void checkAnalyze(const Options& options)
{
    if (options.output.isNotEmpty() || options.outDir.isNotEmpty())
        throw UsageError("--analyze writes no audio; leave out -o and --out-dir");
    // The optionals count as given whenever they are set, so --bits 16 or --denoise=0 still trips
    // this check.
    if (options.format.isNotEmpty() || options.bits || options.rate || options.encoding.bitrateKbps ||
        options.encoding.quality || options.delivery || !options.tags.empty() || options.presetIndex >= 0 ||
        !options.parameters.isEmpty() || options.stateFile.isNotEmpty() || options.denoise)
        throw UsageError("--analyze measures the inputs as they are; leave out the output's format, rate, "
                         "tags, target and settings");
    if (options.picture.isNotEmpty() && manyInputs(options))
        throw UsageError("--picture draws one input; give one input file with it");
}

// -o FILE: its name must end in a format that is written.
void checkOutputName(const juce::String& output)
{
    // The extension comes from the resolved path, lowercased and without its dot.
    const auto extension = juce::File::getCurrentWorkingDirectory()
                               .getChildFile(output)
                               .getFileExtension()
                               .trimCharactersAtStart(".")
                               .toLowerCase();
    // An existing folder is rejected, with a hint, before its name is judged as a format.
    if (juce::File::getCurrentWorkingDirectory().getChildFile(output).isDirectory())
        throw UsageError(
            ("-o " + output + ": is a folder; to write into it, use --out-dir " + output).toStdString());
    // AAC names get their own message before the generic unknown-format one.
    if (extension == "m4a" || extension == "aac" || extension == "mp4")
        throw UsageError("AAC (m4a) is not supported; write .opus, .mp3 or .ogg instead");
    if (findFormat(extension) == nullptr)
        throw UsageError(("unknown output format '" + output + "': the name must end in ." +
                          writableExtensions().joinIntoString(", .", 0, writableExtensions().size() - 1) +
                          " or ." + writableExtensions()[writableExtensions().size() - 1])
                             .toStdString());
}

// Where the audio goes: -o FILE, -o - (in a format that can be piped) or --out-dir.
void checkOutputs(Options& options)
{
    // Exactly one of -o and --out-dir: giving both or neither fails.
    if (options.output.isEmpty() == options.outDir.isEmpty())
        throw UsageError("name the output with either -o FILE or --out-dir DIR");
    if (options.inputs.contains("-") && options.output.isEmpty())
        throw UsageError(
            "standard input (-) needs its output named with -o FILE (or -o - for standard output)");
    if (options.output.isNotEmpty() && manyInputs(options))
        throw UsageError("-o names one output; use --out-dir DIR for several inputs");
    if (options.output == "-")
    {
        // -o - with no --format writes WAV; the default is stored in options so that later stages
        // see it.
        if (options.format.isEmpty())
            options.format = "wav";
        // The chosen format must be one that can be written to a pipe.
        if (!findFormat(options.format)->pipeable)
            throw UsageError(("-o -: " + juce::String(findFormat(options.format)->name) +
                              " cannot be written to standard output; use " + pipeableExtensions())
                                 .toStdString());
    }
    else if (options.output.isNotEmpty() && options.format.isNotEmpty())
        throw UsageError(
            "--format goes with --out-dir and -o -; with -o FILE the file's extension names the format");
    else if (options.output.isNotEmpty())
        checkOutputName(options.output);
    if (options.picture.isNotEmpty())
    {
        if (manyInputs(options))
            throw UsageError("--picture draws one input; give one input file with it");
        // The .png ending is matched in any case.
        if (!options.picture.endsWithIgnoreCase(".png"))
            throw UsageError("--picture: the file name must end in .png");
    }
}
} // namespace

// Returns early for questions and merges, so --help ignores any mistake that only the whole-line
// checks would catch; an unknown option still throws during parsing.
Options parseOptions(const juce::StringArray& args)
{
    OptionParser parser(args);
    Options options = parser.parse();
    if (options.help || options.version || options.listPresets)
        return options;
    if (options.mergeReports)
    {
        checkMergeReports(options, parser.renderingOptions());
        return options;
    }
    // Combined only now, so --true-peak before --target behaves the same as after it.
    options.delivery = parser.delivery();
    // Audiobooks are cleaned of their noise unless --denoise says otherwise.
    if (options.delivery && options.delivery->audiobook && !options.denoise)
        options.denoise = 1.0f;
    // Checked before the batch checks, so "- a.wav" gets this message rather than one about
    // outputs.
    if (options.inputs.contains("-") && options.inputs.size() > 1)
        throw UsageError("standard input (-) can only be the one input");
    checkBatchOptions(options);
    // Exactly one of three checks runs: for no inputs, for analysis, or for rendering.
    if (options.inputs.isEmpty() && options.inputLists.isEmpty())
        checkNoInputs(options);
    else if (options.analyze)
        checkAnalyze(options);
    else
        checkOutputs(options);
    return options;
}

/*
 * Loads the plug-in and compares its parameters with a fixed table of eight: their order, names,
 * the identifiers each format's host derives, empty unit labels, automatability, defaults and
 * starting values. It also checks that the host's bypass is the only extra parameter. It then
 * checks the texts shown for chosen values, the text after the host sets Output, how typed texts
 * parse back, and that each shown text reads back as itself. On LV2, texts other than the two
 * switches are plain numbers, so those checks relax and some typed cases are skipped. Every
 * mismatch is reported and checking carries on, and the summary counts the cases run.
 */
#include "Checks.h"

#include <cmath>

namespace
{
// One row per parameter, in the order the plug-in must declare them. defaultPlain is in the
// parameter's own units, e.g. 1 for Power.
struct Expected
{
    const char* id;
    const char* name;
    float defaultPlain;
};

const Expected parameterTable[] = {
    {"echo", "Echo Removal", 0.0f}, {"noise", "Noise Removal", 0.0f}, {"clarity", "Clarity", 0.0f},
    {"deess", "De-Ess", 0.0f},      {"punch", "Punch", 0.0f},         {"leveler", "Leveler", 0.0f},
    {"out", "Output", 0.0f},        {"power", "Power", 1.0f},
};

// The identifier each format's host shows for a parameter ID.
juce::String hostIdentifier(const PluginHost& host, const juce::String& id)
{
    // The framework's LV2 host marks parameters that are control ports with "sym:" and the symbol.
    if (host.format() == Format::lv2)
        return "sym:" + id;
    // The framework's VST3 wrapper hashes the ID and clears the sign bit.
    return juce::String((juce::uint32)id.hashCode() & 0x7fffffffu);
}

// A plain value and the exact text getText must give for it. The rows cover rounding edges, such
// as 99.5 showing as "100 %" and -0.04 dB as "0.0 dB" with no minus sign.
struct TextCase
{
    const char* name;
    float plain;
    const char* text;
};

// What the plug-in's own value texts give.
const TextCase textCases[] = {
    {"Echo Removal", 0.0f, "0 %"},  {"Echo Removal", 37.4f, "37 %"}, {"Noise Removal", 12.5f, "13 %"},
    {"Clarity", 99.4f, "99 %"},     {"De-Ess", 99.5f, "100 %"},      {"Punch", 100.0f, "100 %"},
    {"Output", -24.0f, "-24.0 dB"}, {"Output", -12.34f, "-12.3 dB"}, {"Output", -0.04f, "0.0 dB"},
    {"Output", 0.0f, "0.0 dB"},     {"Output", 0.04f, "0.0 dB"},     {"Output", 1.0f, "+1.0 dB"},
    {"Output", 6.0f, "+6.0 dB"},    {"Output", 24.0f, "+24.0 dB"},   {"Leveler", 0.0f, "Off"},
    {"Leveler", 1.0f, "On"},        {"Power", 0.0f, "Off"},          {"Power", 1.0f, "On"},
};

// Text a user might type and the plain value it must parse to. "150 %" for De-Ess must land on
// 100.
struct TypedCase
{
    const char* name;
    const char* typed;
    float plain;
    bool lv2; // an LV2 host parses plain numbers and the switches' labels only
};

const TypedCase typedCases[] = {
    {"Echo Removal", "37.4", 37.4f, true}, {"Clarity", "37 %", 37.0f, true},
    {"Punch", "100", 100.0f, true},        {"De-Ess", "150 %", 100.0f, false},
    {"Output", "-12.3 dB", -12.3f, true},  {"Output", "+6.0 dB", 6.0f, true},
    {"Output", "0.0 dB", 0.0f, true},      {"Output", "-24", -24.0f, true},
    {"Leveler", "On", 1.0f, true},         {"Leveler", "Off", 0.0f, true},
    {"Power", "Off", 0.0f, true},          {"Power", "1", 1.0f, false},
    {"Leveler", "true", 1.0f, false},      {"Power", "no", 0.0f, false},
};

bool closeEnough(float a, float b)
{
    return std::abs(a - b) <= 1.0e-3f * std::max(1.0f, std::abs(b));
}
} // namespace

void checkParameters(PluginHost& host, Report& report)
{
    auto plugin = host.load();
    if (plugin == nullptr)
        return;
    const bool lv2 = host.format() == Format::lv2;

    // Which parameters, in which order, under which identifiers and names.
    const std::vector<Expected> expected(std::begin(parameterTable), std::end(parameterTable));
    // The count compared here leaves out the host's bypass, which is checked separately below.
    const auto own = ownParameters(*plugin);
    if (own.size() != expected.size())
        report.fail(std::to_string(own.size()) + " parameters besides the host's bypass, expected 8");
    // Only the common prefix is compared, so a list that is too short or too long still has its
    // first entries checked by position.
    for (size_t i = 0; i < std::min(own.size(), expected.size()); ++i)
    {
        auto& parameter = *own[i];
        const auto& e = expected[i];
        const auto position =
            "parameter " + std::to_string(i) + " ('" + parameter.getName(100).toStdString() + "')";
        if (parameter.getName(100) != e.name)
            report.fail(position + ": expected the name '" + e.name + "'");
        // The identifier comes from the hosted-parameter interface. A parameter without that
        // interface is reported as having none.
        const auto id = dynamic_cast<juce::HostedAudioProcessorParameter*>(&parameter);
        if (id == nullptr || id->getParameterID() != hostIdentifier(host, e.id))
            report.fail(position + ": identifier " + (id ? id->getParameterID().toStdString() : "none") +
                        ", expected " + hostIdentifier(host, e.id).toStdString() + " (from '" + e.id + "')");
        if (parameter.getLabel().isNotEmpty())
            report.fail(position + ": unit label '" + parameter.getLabel().toStdString() +
                        "', expected none");
        if (!parameter.isAutomatable())
            report.fail(position + ": not automatable");
        // A freshly loaded instance must have both its default and its current value equal to the
        // table's default.
        const float defaultPlain = plainValue(parameter, parameter.getDefaultValue());
        const float currentPlain = plainValue(parameter, parameter.getValue());
        if (!closeEnough(defaultPlain, e.defaultPlain) || !closeEnough(currentPlain, e.defaultPlain))
            report.fail(position + ": default " + std::to_string(defaultPlain) + ", value " +
                        std::to_string(currentPlain) + ", expected " + std::to_string(e.defaultPlain));
    }
    auto* bypass = plugin->getBypassParameter();
    // The bypass must exist and must be the only parameter beyond the plug-in's own.
    if (bypass == nullptr || plugin->getParameters().size() != (int)own.size() + 1)
        report.fail("the host's bypass parameter is missing");

    // Value texts, as the host asks for them.
    for (const auto& c : textCases)
    {
        // A parameter not found by this name is skipped. The count or name checks above have
        // already reported it.
        auto* parameter = findParameter(*plugin, c.name);
        if (parameter == nullptr)
            continue;
        const auto text = parameter->getText(normalisedFor(*parameter, c.plain), 1024);
        const auto what = std::string(c.name) + " at " + juce::String(c.plain).toStdString();
        const bool isSwitch = juce::String(c.name) == "Leveler" || juce::String(c.name) == "Power";
        // Switches and all VST3 texts must match exactly. Other LV2 texts must be bare numbers
        // within closeEnough of the value, and containsOnly rejects units, spaces and a '+' sign.
        // So "37" fails for 37.4, while "-12.34" passes for -12.34.
        if (!lv2 || isSwitch)
        {
            if (text != c.text)
                report.fail(what + ": text '" + text.toStdString() + "', expected '" + c.text + "'");
        }
        else if (!closeEnough(text.getFloatValue(), c.plain) || !text.containsOnly("-.0123456789e"))
        {
            report.fail(what + ": text '" + text.toStdString() + "', expected the plain value");
        }
    }

    // The current value's text follows a value the host sets.
    if (auto* output = findParameter(*plugin, "Output"))
    {
        // Sets 6 dB through the host. VST3 must then show the plug-in's own "+6.0 dB", and LV2 the
        // plain number "6".
        setPlainValue(*output, 6.0f);
        const auto text = output->getCurrentValueAsText();
        if (text != (lv2 ? "6" : "+6.0 dB"))
            report.fail("Output set to 6: current text '" + text.toStdString() + "'");
    }

    // Text typed into the host parses back to the value.
    int typed = 0;
    for (const auto& c : typedCases)
    {
        auto* parameter = findParameter(*plugin, c.name);
        // Rows marked not for LV2 are skipped there and not counted, so the summary's typed count
        // differs between formats.
        if (parameter == nullptr || (lv2 && !c.lv2))
            continue;
        ++typed;
        const float parsed = plainValue(*parameter, parameter->getValueForText(c.typed));
        if (!closeEnough(parsed, c.plain))
            report.fail(std::string(c.name) + ": typed '" + c.typed + "' gives " + std::to_string(parsed) +
                        ", expected " + juce::String(c.plain).toStdString());
    }
    // Every text the host shows reads back as a value with the same text.
    for (const auto& c : textCases)
    {
        auto* parameter = findParameter(*plugin, c.name);
        if (parameter == nullptr)
            continue;
        // Each shown text goes through getValueForText and back through getText and must come out
        // the same. Because only the text is compared, a rounded text such as "37 %" passes even
        // though 37.4 is not recovered.
        const auto shown = parameter->getText(normalisedFor(*parameter, c.plain), 1024);
        const auto again = parameter->getText(parameter->getValueForText(shown), 1024);
        if (again != shown)
            report.fail(std::string(c.name) + ": the text '" + shown.toStdString() + "' reads back as '" +
                        again.toStdString() + "'");
    }

    if (lv2)
    {
        report.note(
            "LV2: parameters are the control ports, in port order; value texts are plain numbers (the "
            "switches show their Off/On labels); typed text is read as a number or a switch label");
    }
    // The text count is the full table size, while the typed count is only the cases actually run.
    report.summary("8 parameters and the host's bypass, names, identifiers, defaults and no unit labels as "
                   "declared; " +
                   std::to_string(std::size(textCases)) + " value texts; " + std::to_string(typed) +
                   " typed texts parsed back; texts read back stably");
}

/*
 * Checks the processor's eight host parameters and how their values reach hosts. Each parameter is
 * compared with a table of id, name, range, default and boolean flag. The percent and decibel
 * texts, snapping, and parsing of typed text are tested through the parameter objects. The last
 * test builds a saved state with two values changed. It then records which changes the processor
 * announces to listeners during prepareToPlay or setStateInformation, which depends on the wrapper
 * type the processor was created as.
 */
#include "ProcessorFixture.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>
#include <map>

namespace
{
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    bool isBool;
};

// The row order must match the index order of processor.getParameters(); the loop pairs them by
// position.
const ParameterRow parameterTable[] = {
    {"echo", "Echo Removal", 0.0f, 100.0f, 0.0f, false},
    {"noise", "Noise Removal", 0.0f, 100.0f, 0.0f, false},
    {"clarity", "Clarity", 0.0f, 100.0f, 0.0f, false},
    {"deess", "De-Ess", 0.0f, 100.0f, 0.0f, false},
    {"punch", "Punch", 0.0f, 100.0f, 0.0f, false},
    {"leveler", "Leveler", 0.0f, 1.0f, 0.0f, true},
    {"out", "Output", -24.0f, 24.0f, 0.0f, false},
    {"power", "Power", 0.0f, 1.0f, 1.0f, true},
};
} // namespace

TEST(Parameters, HostSeesEightInOrderWithNamesRangesAndDefaults)
{
    QuillonVoiceProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), 8);

    for (int index = 0; index < 8; ++index)
    {
        const auto& row = parameterTable[index];
        // A failed cast gives nullptr, and ASSERT_NE ends the test before it is used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[index]);
        ASSERT_NE(parameter, nullptr);
        SCOPED_TRACE(row.id);
        EXPECT_EQ(parameter->getParameterID(), row.id);
        EXPECT_EQ(parameter->getVersionHint(), 1);
        EXPECT_EQ(parameter->getName(100), row.name);
        EXPECT_EQ(parameter->getLabel(), "");
        EXPECT_TRUE(parameter->isAutomatable());
        EXPECT_FALSE(parameter->isMetaParameter());
        EXPECT_EQ(parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ(parameter->isBoolean(), row.isBool);
        EXPECT_FLOAT_EQ(parameter->getNormalisableRange().start, row.minimum);
        EXPECT_FLOAT_EQ(parameter->getNormalisableRange().end, row.maximum);
        // The raw value is in plain units, so the Output default is 0 dB here and not its
        // normalised 0.5.
        EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue(row.id)->load(), row.defaultValue);
    }
}

TEST(Parameters, ValueTextsFollowTheirRules)
{
    struct Case
    {
        float value;
        const char* percent;
        const char* decibels;
    };
    // Percent rounds half up to whole numbers (12.5 gives 13 %, 99.5 gives 100 %), and -0.04 shows
    // as 0 % with no minus. Decibels keep one decimal with a + on positives, and magnitudes under
    // 0.05 read 0.0 dB unsigned.
    const Case cases[] = {
        {0.0f, "0 %", "0.0 dB"},        {37.4f, "37 %", "+37.4 dB"},   {12.5f, "13 %", "+12.5 dB"},
        {100.0f, "100 %", "+100.0 dB"}, {99.4f, "99 %", "+99.4 dB"},   {99.5f, "100 %", "+99.5 dB"},
        {-0.04f, "0 %", "0.0 dB"},      {0.049f, "0 %", "0.0 dB"},     {6.0f, "6 %", "+6.0 dB"},
        {-12.34f, "-12 %", "-12.3 dB"}, {24.0f, "24 %", "+24.0 dB"},   {1.0f, "1 %", "+1.0 dB"},
        {-1.0f, "-1 %", "-1.0 dB"},     {-24.0f, "-24 %", "-24.0 dB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(percentText(c.value, 2), c.percent);
        EXPECT_EQ(decibelText(c.value, 2), c.decibels);
    }
}

TEST(Parameters, HostTextsAndSnappingGoThroughTheParameters)
{
    ProcessorFixture fixture;
    auto* echo = fixture.processor->apvts.getParameter("echo");
    auto* out = fixture.processor->apvts.getParameter("out");

    fixture.set("echo", 37.44f);
    // Setting 37.44 reads back as 37.4, so the range snaps to steps of 0.1.
    EXPECT_FLOAT_EQ(fixture.get("echo"), 37.4f);
    EXPECT_EQ(echo->getCurrentValueAsText(), "37 %");
    // Text without the % suffix still parses; the normalised result maps back to 55.
    EXPECT_FLOAT_EQ(echo->convertFrom0to1(echo->getValueForText("55")), 55.0f);

    fixture.set("out", -12.344f);
    // The snapped value is compared with a tolerance because -12.34 has no exact float.
    EXPECT_NEAR(fixture.get("out"), -12.34f, 1e-5f);
    EXPECT_EQ(out->getCurrentValueAsText(), "-12.3 dB");
    EXPECT_NEAR(out->convertFrom0to1(out->getValueForText("6")), 6.0f, 1e-5f);

    auto* power = fixture.processor->apvts.getParameter("power");
    EXPECT_EQ(power->getCurrentValueAsText(), "On");
}

namespace
{
// Records what the processor tells the format wrappers, as the LV2 wrapper listens.
struct AnnouncedValues : juce::AudioProcessorListener
{
    // Only the last announced normalised value per index is kept.
    std::map<int, float> values;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        values[index] = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

std::map<int, float> announcedAfter(juce::AudioProcessor::WrapperType wrapper, bool restore)
{
    // The wrapper type applies to the next processor constructed. It is reset straight away so
    // that `saved` is built as an undefined wrapper.
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    QuillonVoiceProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);

    QuillonVoiceProcessor saved;
    // Echo goes to 0.4 normalised, which is 40 %, and power goes off, so two values differ from
    // the defaults.
    saved.getParameters()[0]->setValueNotifyingHost(0.4f);
    saved.getParameters()[7]->setValueNotifyingHost(0.0f);
    juce::MemoryBlock state;
    saved.getStateInformation(state);

    AnnouncedValues announced;
    // The listener is attached after construction, so announcements made while constructing are
    // not counted.
    processor.addListener(&announced);
    if (restore)
        processor.setStateInformation(state.getData(), (int)state.getSize());
    else
        processor.prepareToPlay(48000.0, 512);
    processor.removeListener(&announced);
    return announced.values;
}
} // namespace

// The LV2 wrapper sends its host only the values it hears of; unchanged ones would stay unknown.
TEST(Parameters, LoadingAndRestoringTellAnLv2HostEveryValue)
{
    const auto loaded = announcedAfter(juce::AudioProcessor::wrapperType_LV2, false);
    // Normalised defaults: Output's 0 dB sits mid-range in -24..24, giving 0.5, and Power is on,
    // giving 1.
    const std::map<int, float> defaults{{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f},
                                        {4, 0.0f}, {5, 0.0f}, {6, 0.5f}, {7, 1.0f}};
    EXPECT_EQ(loaded, defaults);

    const auto restored = announcedAfter(juce::AudioProcessor::wrapperType_LV2, true);
    ASSERT_EQ(restored.size(), 8u);
    EXPECT_FLOAT_EQ(restored.at(0), 0.4f);
    // Leveler was never changed, yet it is still announced at 0.
    EXPECT_EQ(restored.at(5), 0.0f);
    EXPECT_EQ(restored.at(7), 0.0f);

    // Other hosts would take an announcement for a change by the user.
    EXPECT_TRUE(announcedAfter(juce::AudioProcessor::wrapperType_VST3, false).empty());
    // Outside LV2, loading announces nothing and restoring announces only the two values that
    // changed, echo and power.
    EXPECT_EQ(announcedAfter(juce::AudioProcessor::wrapperType_VST3, true).size(), 2u);
}

// Values a parameter cannot hold, from a host's setValue, a saved state or the other A/B slot:
// not finite means the default, anything else is clamped to the range. None may reach the audio,
// a value text or the next saved state.

#include "ProcessorFixture.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();
const float absurdValues[] = {std::numeric_limits<float>::quiet_NaN(), infinity, -infinity, 1.0e30f,
                              -1.0e30f};

// What a parameter takes from a value it cannot hold: its default when the value is not
// finite, else the nearer end of its range (normalised or not, these values lie beyond it).
float expectedValue(const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    if (!std::isfinite(value))
        return parameter.convertFrom0to1(parameter.getDefaultValue());
    return value > 0.0f ? range.end : range.start;
}

// A saved state whose live slot, or other slot, holds this value.
juce::MemoryBlock stateWithValue(QuillonVoiceProcessor& p, const juce::String& id, float value, int slot)
{
    juce::ValueTree root("ECRoot");
    root.appendChild(p.apvts.copyState(), nullptr);
    root.appendChild(p.apvts.copyState(), nullptr);
    root.getChild(slot).getChildWithProperty("id", id).setProperty("value", value, nullptr);
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream(block, false);
    root.writeToStream(stream);
    return block;
}

void expectSoundAndFinite(QuillonVoiceProcessor& p, ProcessorFixture& fixture)
{
    for (auto* parameter : p.getParameters())
    {
        const auto text = parameter->getCurrentValueAsText().toLowerCase();
        EXPECT_FALSE(text.contains("nan") || text.contains("inf")) << text;
        EXPECT_TRUE(std::isfinite(parameter->getValue()));
    }

    const auto output = fixture.run(2, 9600, 480, [](int c, int i) { return signals::voiceLike(c, i); });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(output.getSample(c, i)));
    EXPECT_GT(output.getRMSLevel(0, 4800, 4800), 1.0e-3f);

    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    const auto tree = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
    for (const auto& slot : tree)
        for (const auto& child : slot)
            EXPECT_TRUE(std::isfinite((double)child["value"])) << child["id"].toString();
}
} // namespace

TEST(ParameterValues, FromTheHostAStateOrTheOtherSlotAreFiniteAndInRange)
{
    for (int index = 0; index < 8; ++index)
        for (float value : absurdValues)
            for (const char* source : {"host", "state", "other slot"})
            {
                ProcessorFixture fixture;
                auto& p = *fixture.processor;
                auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p.getParameters()[index]);
                const auto id = parameter->getParameterID();
                SCOPED_TRACE(id + " = " + juce::String(value) + " from the " + source);

                const juce::String from(source);
                if (from == "host")
                {
                    parameter->setValueNotifyingHost(value);
                }
                else
                {
                    const auto state = stateWithValue(p, id, value, from == "state" ? 0 : 1);
                    p.setStateInformation(state.getData(), (int)state.getSize());
                    if (from == "other slot")
                        p.toggleAB();
                }

                EXPECT_EQ(p.apvts.getRawParameterValue(id)->load(), expectedValue(*parameter, value));
                expectSoundAndFinite(p, fixture);
            }
}

TEST(ParameterValues, TextsOfValuesAParameterCannotHold)
{
    QuillonVoiceProcessor processor;
    for (auto* parameter : processor.getParameters())
        for (float value : absurdValues)
        {
            const auto text = parameter->getText(value, 20).toLowerCase();
            EXPECT_FALSE(text.contains("nan") || text.contains("inf")) << text;
        }
}

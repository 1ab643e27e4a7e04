#include "Lv2TestHost.h"

#include <gtest/gtest.h>

using namespace lv2test;

namespace
{
class Lv2Host : public ::testing::TestWithParam<std::string>
{
};
} // namespace

// PipeWire's filter-chain connects the audio ports alone: the plug-in runs, and the sound comes
// through once the latency has passed.
TEST_P(Lv2Host, RunsWithItsAtomPortsUnconnected)
{
    Instance instance(GetParam());
    ASSERT_NE(instance.handle, nullptr);
    float peak = 0.0f;
    for (int block = 0; block < 8; ++block)
        peak = std::max(peak, instance.run());
    EXPECT_GT(peak, 0.01f);
}

// Audacity gives the block lengths as 8-byte atom:Int options.
TEST_P(Lv2Host, TakesBlockLengthsGivenAsEightByteIntegers)
{
    Instance instance(GetParam(), BlockLengths::int64AsInt);
    ASSERT_NE(instance.handle, nullptr);
    EXPECT_GE(instance.run(), 0.0f);
}

// Audacity compensates the latency that it finds on the port before the first block is run.
TEST_P(Lv2Host, ReportsItsLatencyAsSoonAsThePortIsConnected)
{
    Instance instance(GetParam());
    ASSERT_NE(instance.handle, nullptr);
    float latency = -1.0f;
    instance.descriptor->connect_port(instance.handle, instance.latencyPort(), &latency);
    EXPECT_EQ(latency, 1024.0f);
    instance.run();
    EXPECT_EQ(latency, 1024.0f);
}

// PipeWire hands a state from its configuration over with type 0: it is restored as a string.
TEST_P(Lv2Host, RestoresAStateGivenWithoutItsType)
{
    Instance changed(GetParam());
    ASSERT_NE(changed.handle, nullptr);
    const auto before = save(changed);
    setParameter(changed, "echo", 80.0f);
    const auto after = save(changed);
    ASSERT_NE(after.value, before.value) << "the parameter was set";

    Instance fresh(GetParam());
    ASSERT_NE(fresh.handle, nullptr);
    Restoring restoring{&after, 0};
    EXPECT_EQ(fresh.state().restore(fresh.handle, Restoring::retrieve, &restoring, 0, nullptr),
              LV2_STATE_SUCCESS);
    EXPECT_EQ(save(fresh).value, after.value);
}

// A host that knows control ports only (Audacity, PipeWire's filter-chain) sets every value through
// them: the same values give the same state as the same values set through patch messages.
TEST_P(Lv2Host, ControlPortsSetTheParameters)
{
    Instance byPorts(GetParam());
    ASSERT_NE(byPorts.handle, nullptr);
    byPorts.connectControls();
    byPorts.controls[echo] = 80.0f;
    byPorts.controls[out] = -6.0f;
    byPorts.run();

    Instance byMessages(GetParam());
    ASSERT_NE(byMessages.handle, nullptr);
    setParameter(byMessages, "echo", 80.0f);
    setParameter(byMessages, "out", -6.0f);
    EXPECT_EQ(save(byPorts).value, save(byMessages).value);
}

// A restored state stands over the ports' values until a port moves; then that port's value
// applies, and only that one.
TEST_P(Lv2Host, AStateStandsUntilAPortMoves)
{
    Instance source(GetParam());
    ASSERT_NE(source.handle, nullptr);
    setParameter(source, "echo", 80.0f);
    setParameter(source, "noise", 40.0f);
    const auto saved = save(source);

    Instance restored(GetParam());
    ASSERT_NE(restored.handle, nullptr);
    restored.connectControls();
    restored.run();
    Restoring restoring{&saved, saved.type};
    ASSERT_EQ(restored.state().restore(restored.handle, Restoring::retrieve, &restoring, 0, nullptr),
              LV2_STATE_SUCCESS);
    restored.run();
    restored.run();
    EXPECT_EQ(save(restored).value, saved.value) << "the ports' defaults are not applied over the state";

    restored.controls[noise] = 10.0f;
    restored.run();
    setParameter(source, "noise", 10.0f);
    EXPECT_EQ(save(restored).value, save(source).value) << "the moved port applies, echo stays at 80";
}

INSTANTIATE_TEST_SUITE_P(StereoAndMono, Lv2Host, ::testing::Values(pluginUri, monoUri),
                         [](const auto& info) { return info.param == monoUri ? "Mono" : "Stereo"; });

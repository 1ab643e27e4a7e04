// The plug-in's run, as a host calls it on its audio thread, with its values changing: the
// allocation and lock functions of this binary count the calls made inside it (CallCounters.h).
#include "CallCounters.h"
#include "Lv2TestHost.h"

#include <gtest/gtest.h>

using namespace lv2test;

namespace
{
struct Counts
{
    int allocations;
    int locks;
};

// Runs `blocks` blocks that each change Echo and Output, through the control ports or as the
// patch messages that a host such as Ardour sends; counts what the runs allocate and lock.
Counts runWithChanges(const std::string& uri, bool throughPorts, int blocks)
{
    Instance instance(uri);
    EXPECT_NE(instance.handle, nullptr);
    if (instance.handle == nullptr)
        return {-1, -1};
    if (throughPorts)
        instance.connectControls();
    instance.run();
    alignas(LV2_Atom) PatchBuffer messages{};
    callCounters::allocations = 0;
    callCounters::locks = 0;
    for (int block = 0; block < blocks; ++block)
    {
        const auto echoValue = (float)(block % 101);
        const auto outValue = (float)(block % 49 - 24);
        instance.controls[echo] = echoValue;
        instance.controls[out] = outValue;
        if (!throughPorts)
        {
            forgePatchSets(instance, messages, {{"echo", echoValue}, {"out", outValue}});
            connectAtomInput(instance, messages.data());
        }
        callCounters::insideCallback = true;
        instance.run();
        callCounters::insideCallback = false;
    }
    return {callCounters::allocations.load(), callCounters::locks.load()};
}
} // namespace

// The control ports add nothing to what a run does when a host changes values: no allocation, and
// only the locks that the framework's wrapper takes for any host's change (its processor's callback
// lock, and its parameters' listener locks, uncontended).
TEST(Lv2Realtime, ControlPortsAllocateNothingAndAddNoLocks)
{
    constexpr int blocks = 200;
    for (const auto& uri : {pluginUri, monoUri})
    {
        SCOPED_TRACE(uri);
        const auto ports = runWithChanges(uri, true, blocks);
        const auto messages = runWithChanges(uri, false, blocks);
        EXPECT_EQ(ports.allocations, 0);
        EXPECT_EQ(messages.allocations, 0);
        EXPECT_EQ(ports.locks, messages.locks);
    }
}

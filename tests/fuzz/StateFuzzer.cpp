// libFuzzer entry: arbitrary bytes as a saved state. Build with -DQV_SANITIZE=fuzzer (clang).
#include "StateFuzzBody.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const juce::ScopedJuceInitialiser_GUI juce;
    exerciseStateBytes(data, size);
    return 0;
}

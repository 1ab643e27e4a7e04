// libFuzzer entry: arbitrary bytes as a saved state. Build with -DQV_SANITIZE=fuzzer (clang).
#include "StateFuzzBody.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // Kept for the whole run and never destroyed: at exit the framework's own statics go first.
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void)juce;
    exerciseStateBytes(data, size);
    return 0;
}

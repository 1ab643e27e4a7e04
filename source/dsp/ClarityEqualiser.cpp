#include "dsp/Biquad.h"
#include "processor/PluginProcessor.h"

#include <cmath>

// Low-cut, mud cut, presence and air, all driven by one amount (0..1).
void QuillonVoiceProcessor::updateClarityCoeffs(float amount) noexcept
{
    if (std::abs(amount - lastClarity) < 0.002f)
        return;
    lastClarity = amount;

    const double c = amount;
    const double fs = sampleRate.load(std::memory_order_relaxed);
    const std::array<BiquadCoefficients, 4> sections{
        cookbook::highPass(60.0 + 45.0 * c, fs, 1.42),
        cookbook::peaking(300.0, fs, 2.2, -6.0 * c),
        cookbook::peaking(3500.0, fs, 1.8, 4.5 * c),
        cookbook::highShelf(11000.0, fs, 1.42, 3.5 * c),
    };

    for (size_t s = 0; s < sections.size(); ++s)
        for (auto& channel : clarityEq[s])
            channel.setCoefficients(sections[s]);
}

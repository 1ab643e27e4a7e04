/*
 * Defines the named delivery targets and checks a written file's measured levels against one. Each
 * check carries the rule's text, the measured value, whether the rule is met, and advice on what
 * to change. Audiobooks are checked on RMS, peak and noise floor, and other targets on integrated
 * loudness and true peak. The advice for a missed peak depends on how the passes went.
 */
#include "delivery/Delivery.h"

#include <cmath>

namespace
{
// Loudness counts as met within 0.5 LU of the goal either way: for a mono podcast, whose goal is
// -19.0, -19.4 passes and -19.6 fails.
constexpr double loudnessTolerance = 0.5;

juce::String db(double value, const char* unit)
{
    // A value that is not finite prints as "-inf".
    return (std::isfinite(value) ? juce::String(value, 1) : juce::String("-inf")) + " " + unit;
}
} // namespace

std::optional<DeliveryTarget> namedTarget(const juce::String& name)
{
    const auto key = name.trim().toLowerCase();
    // Podcast aims at -16 LUFS in stereo but -19 in mono; the other named targets use one value
    // for both.
    if (key == "podcast")
        return DeliveryTarget{"podcast", -16.0, -19.0, -1.0, 6.0, false};
    if (key == "ebu-r128")
        return DeliveryTarget{"ebu-r128", -23.0, -23.0, -1.0, 6.0, false};
    if (key == "streaming")
        return DeliveryTarget{"streaming", -14.0, -14.0, -1.0, 6.0, false};
    if (key == "audiobook")
        return DeliveryTarget{"audiobook", audiobookRmsDb, audiobookRmsDb, audiobookPeakDb, 6.0, true};
    return std::nullopt;
}

juce::String targetNames()
{
    return "podcast, ebu-r128, streaming or audiobook";
}

double levelFor(const DeliveryTarget& target, const Levels& levels)
{
    return target.audiobook ? levels.rmsDb : levels.loudnessLufs;
}

namespace
{
// A value close to its limit, to the hundredth: "-0.96 dBTP" over -1.0, not "-1.0 dBTP".
juce::String valueNear(double value, double limit, const char* unit)
{
    // Only finite values within 0.05 of the limit get two decimals; anything else, -inf included,
    // goes through db.
    return std::isfinite(value) && std::abs(value - limit) < 0.05 ? juce::String(value, 2) + " " + unit
                                                                  : db(value, unit);
}

// What the user can change when the true peak stays over its ceiling.
juce::String peakAdvice(const DeliveryPasses& passes)
{
    // The limiter's cap is checked before the encoder, so when both apply the advice points to the
    // cap.
    if (passes.limitingAtCap)
        return "the limiter is at its cap: allow more limiting (--max-limiting) or a higher ceiling "
               "(--true-peak)";
    if (passes.lossy)
        return "the encoder adds peaks of its own that the passes could not take back: set the ceiling 0.2 "
               "dB "
               "lower (--true-peak) or write a lossless format";
    return "the peaks stayed over by a hair after every pass: set the ceiling 0.1 dB lower (--true-peak)";
}

// What the user can change when the level misses: the peaks hold it down.
const char* const levelAdvice = "the peaks hold the level down: allow more limiting (--max-limiting) or "
                                "tame the peaks first (--punch, --deess)";

juce::Array<TargetCheck> checkAudiobook(const Levels& written, const DeliveryPasses& passes)
{
    juce::Array<TargetCheck> checks;
    checks.add(
        {"RMS " + juce::String(audiobookRmsLowDb, 0) + " to " + juce::String(audiobookRmsHighDb, 0) + " dB",
         db(written.rmsDb, "dB"), written.rmsDb >= audiobookRmsLowDb && written.rmsDb <= audiobookRmsHighDb,
         levelAdvice});
    checks.add({"peak at most " + juce::String(audiobookPeakDb, 0) + " dB",
                valueNear(written.truePeakDb, audiobookPeakDb, "dBTP"), written.truePeakDb <= audiobookPeakDb,
                peakAdvice(passes)});
    // A noise floor that is not finite fails, and its advice then asks for room tone in the pauses
    // instead.
    checks.add({"noise floor at most " + juce::String(audiobookNoiseFloorDb, 0) + " dB",
                db(written.noiseFloorDb, "dB"),
                std::isfinite(written.noiseFloorDb) && written.noiseFloorDb <= audiobookNoiseFloorDb,
                std::isfinite(written.noiseFloorDb)
                    ? "the room tone between words is too loud even after noise removal and quieter pauses: "
                      "record in a quieter room, or remove more (--noise, and --denoise at 100 %)"
                    : "no 500 ms without digital silence to measure the room tone on: keep the room tone in "
                      "the pauses instead of muting them"});
    return checks;
}
} // namespace

juce::Array<TargetCheck> checkTarget(const DeliveryTarget& target, int channels, const Levels& written,
                                     const DeliveryPasses& passes)
{
    juce::Array<TargetCheck> checks =
        target.audiobook ? checkAudiobook(written, passes) : juce::Array<TargetCheck>();
    // Targets other than audiobooks take the goal for the channel count, and only a single channel
    // uses the mono value.
    if (!target.audiobook)
    {
        const double goal = target.loudnessFor(channels);
        checks.add({"loudness " + juce::String(goal, 1) + " LUFS ±" + juce::String(loudnessTolerance, 1),
                    db(written.loudnessLufs, "LUFS"),
                    std::abs(written.loudnessLufs - goal) <= loudnessTolerance, levelAdvice});
        checks.add({"true peak at most " + juce::String(target.ceilingDbtp, 1) + " dBTP",
                    valueNear(written.truePeakDb, target.ceilingDbtp, "dBTP"),
                    written.truePeakDb <= target.ceilingDbtp, peakAdvice(passes)});
    }
    // Advice is kept only for missed rules, so every met check has empty advice.
    for (auto& check : checks)
        if (check.met)
            check.advice.clear();
    return checks;
}

bool DeliveryResult::met() const
{
    // An empty list of checks counts as met.
    for (const auto& check : checks)
        if (!check.met)
            return false;
    return true;
}

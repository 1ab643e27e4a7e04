#pragma once

#include "delivery/Loudness.h"

#include <juce_core/juce_core.h>

#include <optional>

// A loudness to deliver at: an integrated loudness (or, for audiobooks, an RMS level) and a
// true-peak ceiling, reached with a gain and a limiter whose reduction is capped.
struct DeliveryTarget
{
    juce::String name;         // "podcast", ..., or "custom" for --loudness
    double stereoLufs = -16.0; // integrated loudness for stereo
    double monoLufs = -16.0;   // and for mono
    double ceilingDbtp = -1.0;
    double maxLimitingDb = 6.0;
    bool audiobook = false; // an RMS level instead of a loudness, then the audiobook rules

    double loudnessFor(int channels) const { return channels == 1 ? monoLufs : stereoLufs; }
};

// The named targets: podcast, ebu-r128, streaming, audiobook. Empty for an unknown name.
std::optional<DeliveryTarget> namedTarget(const juce::String& name);
juce::String targetNames(); // "podcast, ebu-r128, streaming or audiobook"

// The audiobook rules.
constexpr double audiobookRmsDb = -20.0;
constexpr double audiobookRmsLowDb = -23.0;
constexpr double audiobookRmsHighDb = -18.0;
constexpr double audiobookPeakDb = -3.0;
constexpr double audiobookNoiseFloorDb = -60.0;

// One rule of a target and whether the written file keeps it (a level that cannot be measured
// keeps no rule).
struct TargetCheck
{
    juce::String rule;     // "loudness -16.0 LUFS ±0.5"
    juce::String measured; // "-16.1 LUFS"
    bool met = false;
    juce::String advice; // what to change, when it is not met
};

// How a file met its target.
struct DeliveryResult
{
    juce::String target;
    double gainDb = 0.0;
    double limitingDb = 0.0;  // the deepest gain reduction the limiter applied
    double expansionDb = 0.0; // the deepest cut of the pauses (audiobooks whose room tone is too loud)
    double shortfallDb = 0.0; // how far the cap kept the level below the target
    juce::Array<TargetCheck> checks;
    juce::String note; // why the level could not be set, when it could not
    bool met() const;
};

// How the passes went, for the advice on a miss.
struct DeliveryPasses
{
    bool limitingAtCap = false; // the limiter needed all the reduction it may make
    bool lossy = false;         // the encoder adds peaks of its own
};

// The checks of `target` on the written file's levels, with what to change where one is missed.
// A value within 0.05 of its limit is given to 0.01, so that a miss never reads as the limit itself.
juce::Array<TargetCheck> checkTarget(const DeliveryTarget& target, int channels, const Levels& written,
                                     const DeliveryPasses& passes);

// The level a target is set by (integrated loudness, or the RMS for audiobooks).
double levelFor(const DeliveryTarget& target, const Levels& levels);

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParamIDs
{
inline constexpr const char* echo = "echo";
inline constexpr const char* noise = "noise";
inline constexpr const char* clarity = "clarity";
inline constexpr const char* deess = "deess";
inline constexpr const char* punch = "punch";
inline constexpr const char* leveler = "leveler";
inline constexpr const char* out = "out";
inline constexpr const char* power = "power";
} // namespace ParamIDs

// Value texts shown by hosts and attached controls; the maximum length is ignored.
juce::String percentText(float value, int maximumLength);
juce::String decibelText(float value, int maximumLength);

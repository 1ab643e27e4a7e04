#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// Interleaved frames to and from the processor's float buffers. Whole-number samples are converted
// exactly as the plug-in framework's own file readers and writers convert them (full-scale 32-bit
// fixed point, rounded; overs held at full scale, never wrapped), so files read or written here
// carry the same samples as before.
namespace sampleCodec
{
void fixedToFloat(const std::int32_t* interleaved, juce::AudioBuffer<float>& buffer, int start,
                  int numFrames);
void floatToFixed(const juce::AudioBuffer<float>& buffer, int start, int numFrames,
                  std::vector<std::int32_t>& interleaved);

void interleave(const juce::AudioBuffer<float>& buffer, int start, int numFrames,
                std::vector<float>& interleaved);
void deinterleave(const float* interleaved, juce::AudioBuffer<float>& buffer, int start, int numFrames);
} // namespace sampleCodec

#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// One of `count` parts of a batch: an input belongs to the part its path's hash falls in, so every
// machine splits the same list the same way and the parts together hold each input once.
struct Shard
{
    int index = 0;
    int count = 1;

    bool holds(const juce::String& inputAsGiven) const;
    juce::String describe() const { return juce::String(index) + "/" + juce::String(count); }
};

// "K/N" with 0 <= K < N; none when the text is not that.
std::optional<Shard> parseShard(const juce::String& text);

// Which part of a split batch a report is: its index and count, and the size and key (a hash) of
// the whole input list, by which reports of different batches are told apart.
juce::var partObject(const Shard& shard, const juce::StringArray& allInputs);

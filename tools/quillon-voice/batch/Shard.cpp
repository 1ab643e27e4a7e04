/*
 * Assigns inputs to the parts of a split batch by a 64-bit FNV-1a hash of each path, parses "K/N",
 * and builds a report's part object keyed by a hash of the whole list.
 */
#include "batch/Shard.h"
#include "files/Fnv1a.h"

bool Shard::holds(const juce::String& inputAsGiven) const
{
    // The path is hashed as typed, so "a.wav" and "./a.wav" can fall in different parts.
    return fnv1a64(inputAsGiven) % (juce::uint64)count == (juce::uint64)index;
}

std::optional<Shard> parseShard(const juce::String& text)
{
    const auto index = text.upToFirstOccurrenceOf("/", false, false).trim();
    const auto count = text.fromFirstOccurrenceOf("/", false, false).trim();
    // At most 9 digits, so the number fits an int: "1/4" passes, while "-1/4", "1/2/3" and "1/" do
    // not.
    const auto whole = [](const juce::String& s)
    { return s.isNotEmpty() && s.length() <= 9 && s.containsOnly("0123456789"); };
    if (!text.containsChar('/') || !whole(index) || !whole(count))
        return std::nullopt;
    Shard shard{index.getIntValue(), count.getIntValue()};
    if (shard.count < 1 || shard.index >= shard.count)
        return std::nullopt;
    return shard;
}

juce::var partObject(const Shard& shard, const juce::StringArray& allInputs)
{
    // Each input, followed by a newline, is folded into one running hash, so the key depends on
    // the list's order as well as its paths.
    juce::uint64 key = fnv1a64(nullptr, 0);
    for (const auto& input : allInputs)
        key = fnv1a64("\n", 1, fnv1a64(input.toRawUTF8(), input.getNumBytesAsUTF8(), key));
    auto* part = new juce::DynamicObject();
    part->setProperty("index", shard.index);
    part->setProperty("count", shard.count);
    part->setProperty("inputs", allInputs.size());
    part->setProperty("list", juce::String::toHexString((juce::int64)key).paddedLeft('0', 16));
    return part;
}

/*
 * Splits inputs among shards: an input belongs to shard `index` of `count` when the FNV-1a 64-bit
 * hash of its name as given, modulo count, equals index.
 */
#include "Shard.h"
#include "Fnv1a.h"

bool Shard::holds(const juce::String& inputAsGiven) const
{
    return fnv1a64(inputAsGiven) % (juce::uint64)count == (juce::uint64)index;
}

std::optional<Shard> parseShard(const juce::String& text)
{
    const auto index = text.upToFirstOccurrenceOf("/", false, false).trim();
    const auto count = text.fromFirstOccurrenceOf("/", false, false).trim();
    const auto whole = [](const juce::String& s)
    { return s.isNotEmpty() && s.length() <= 9 && s.containsOnly("0123456789"); };
    // Up to nine digits keeps getIntValue within int; "2/5" passes, "-1/5" and "2" do not.
    if (!text.containsChar('/') || !whole(index) || !whole(count))
        return std::nullopt;
    Shard shard{index.getIntValue(), count.getIntValue()};
    // The index must lie below the count: "0/1" is accepted, "5/5" refused.
    if (shard.count < 1 || shard.index >= shard.count)
        return std::nullopt;
    return shard;
}

#include "audio/Tags.h"

#include <cmath>
#include <optional>
#include <string>

namespace
{
struct TagField
{
    const char* key;
    int sndfileId;
};

constexpr TagField fields[] = {{"title", SF_STR_TITLE},     {"artist", SF_STR_ARTIST},
                               {"album", SF_STR_ALBUM},     {"tracknumber", SF_STR_TRACKNUMBER},
                               {"date", SF_STR_DATE},       {"genre", SF_STR_GENRE},
                               {"comment", SF_STR_COMMENT}, {"copyright", SF_STR_COPYRIGHT},
                               {"license", SF_STR_LICENSE}, {"software", SF_STR_SOFTWARE}};
} // namespace

const juce::StringArray& tagKeys()
{
    static const juce::StringArray keys = []
    {
        juce::StringArray k;
        for (const auto& field : fields)
            k.add(field.key);
        return k;
    }();
    return keys;
}

Tags readTags(SNDFILE* file)
{
    Tags tags;
    for (const auto& field : fields)
        if (const char* value = sf_get_string(file, field.sndfileId); value != nullptr && *value != 0)
            tags.text[field.key] = juce::String::fromUTF8(value);
    SF_BROADCAST_INFO info{};
    if (sf_command(file, SFC_GET_BROADCAST_INFO, &info, sizeof(info)) == SF_TRUE)
        tags.broadcast = info;
    return tags;
}

namespace
{
// `value` in ISO-8859-1 bytes where every character has one; else none.
std::optional<std::string> latin1Of(const juce::String& value)
{
    std::string bytes;
    for (auto c = value.getCharPointer(); !c.isEmpty(); ++c)
    {
        if (*c > 0xff)
            return std::nullopt;
        bytes += (char)(unsigned char)*c;
    }
    return bytes;
}

// The value as the format stores it; none where it cannot, with a note saying so.
std::optional<std::string> storedText(const juce::String& key, const juce::String& value, TagText text,
                                      juce::StringArray& notes)
{
    if (text == TagText::utf8)
        return value.toStdString();
    auto stored = value;
    if (key == "date" && value.length() > 4 && value.substring(0, 4).containsOnly("0123456789"))
    {
        stored = value.substring(0, 4);
        notes.add("MP3's year tag holds the year alone: " + stored + " of " + value);
    }
    auto bytes = latin1Of(stored);
    if (!bytes)
        notes.add("MP3's tags hold ISO-8859-1 text only: the " + key + " tag '" + value +
                  "' was left out; write FLAC, Ogg or Opus to keep it");
    return bytes;
}
} // namespace

void writeTags(SNDFILE* file, const Tags& tags, const juce::StringArray& keptKeys, bool keepsBroadcast,
               TagText text, juce::StringArray& notes)
{
    if (keepsBroadcast && tags.broadcast)
    {
        auto info = *tags.broadcast;
        sf_command(file, SFC_SET_BROADCAST_INFO, &info, sizeof(info));
    }
    for (const auto& field : fields)
        if (auto found = tags.text.find(field.key); found != tags.text.end() && keptKeys.contains(field.key))
            if (const auto stored = storedText(field.key, found->second, text, notes))
                sf_set_string(file, field.sndfileId, stored->c_str());
}

void rescaleTimeReference(SF_BROADCAST_INFO& info, double fromRate, double toRate)
{
    const auto samples = ((std::uint64_t)info.time_reference_high << 32) | info.time_reference_low;
    const auto scaled = (std::uint64_t)std::llround((double)samples * toRate / fromRate);
    info.time_reference_low = (std::uint32_t)(scaled & 0xffffffffu);
    info.time_reference_high = (std::uint32_t)(scaled >> 32);
}

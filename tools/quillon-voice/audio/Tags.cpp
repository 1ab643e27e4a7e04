/*
 * Maps the shared text tag keys to libsndfile's string ids through one table. Its order sets the
 * list tagKeys() returns and the order in which tags are read and written. A WAV's broadcast chunk
 * is carried alongside, and its time reference can be moved to a new sample rate.
 */
#include "audio/Tags.h"

#include <cmath>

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
    // Built once, on the first call, from the table.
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

void writeTags(SNDFILE* file, const Tags& tags, const juce::StringArray& keys, bool withBroadcast)
{
    if (withBroadcast && tags.broadcast)
    {
        auto info = *tags.broadcast;
        // A copy is passed because the command takes a non-const pointer; its result is not
        // checked.
        sf_command(file, SFC_SET_BROADCAST_INFO, &info, sizeof(info));
    }
    // A key is written only if the tags hold it and `keys` allows it, which limits each format to
    // the tags it keeps.
    for (const auto& field : fields)
        if (auto found = tags.text.find(field.key); found != tags.text.end() && keys.contains(field.key))
            sf_set_string(file, field.sndfileId, found->second.toRawUTF8());
}

void rescaleTimeReference(SF_BROADCAST_INFO& info, double fromRate, double toRate)
{
    // The 64-bit sample count is split over two 32-bit fields; going from 48000 to 44100 Hz turns
    // 48000 samples into 44100.
    const auto samples = ((std::uint64_t)info.time_reference_high << 32) | info.time_reference_low;
    // The result is rounded to the nearest sample; a double holds whole counts exactly up to 2^53.
    const auto scaled = (std::uint64_t)std::llround((double)samples * toRate / fromRate);
    info.time_reference_low = (std::uint32_t)(scaled & 0xffffffffu);
    info.time_reference_high = (std::uint32_t)(scaled >> 32);
}

#pragma once

#include "audio/SoundFormats.h"

#include <sndfile.h>

#include <optional>

// How a lossy output is encoded: --bitrate or --quality; neither: the encoder's defaults.
struct Encoding
{
    std::optional<int> bitrateKbps; // MP3: a constant bitrate; Opus, Ogg Vorbis: an average
    std::optional<int> quality;     // 0..10, 10 the best: a variable bitrate (MP3, Opus, Ogg Vorbis)
};

bool isVorbis(const SoundFormat& format);

// What is wrong with `encoding` for `format`, or nothing: a lossless format, a bitrate out of the
// encoder's range (an MP3 bitrate that MPEG-1 lacks), both asked at once.
juce::String encodingProblem(const SoundFormat& format, const Encoding& encoding);

// What `encoding` asks of `file` before any audio; false when the encoder refused it.
bool applyEncoding(SNDFILE* file, const SoundFormat& format, const Encoding& encoding, int rate,
                   int channels);

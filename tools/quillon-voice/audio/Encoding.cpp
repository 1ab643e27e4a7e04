#include "audio/Encoding.h"

#include <algorithm>
#include <utility>

namespace
{
// MPEG-1 layer III's bitrates, kbps (32 to 48 kHz).
const juce::Array<int> mp3Bitrates{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int opusLowestKbps = 6;
constexpr int opusHighestKbps = 256;
constexpr int vorbisLowestKbps = 32; // the encoder's own range narrows with the rate and channels
constexpr int vorbisHighestKbps = 320;

bool setLevel(SNDFILE* file, double compression)
{
    compression = std::clamp(compression, 0.0, 1.0);
    return sf_command(file, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof(compression)) == SF_TRUE;
}

// This command answers 0 either way; its failure shows as the file's error.
bool setMode(SNDFILE* file, int mode)
{
    sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof(mode));
    return sf_error(file) == SF_ERR_NO_ERROR;
}

// libsndfile gives LAME a bitrate of top - level * (top - bottom), cut to whole kbps, where top and
// bottom are those of the MPEG version that the rate takes; the level here makes it `kbps`.
bool setMp3Bitrate(SNDFILE* file, int kbps, int rate)
{
    const double top = rate >= 32000 ? 320.0 : rate >= 16000 ? 160.0 : 64.0;
    const double bottom = rate >= 32000 ? 32.0 : 8.0;
    return setMode(file, SF_BITRATE_MODE_CONSTANT) && setLevel(file, (top - kbps - 0.5) / (top - bottom));
}

// libsndfile gives Opus (1 - level) * 250 kbps + 6 kbps per channel, cut to whole bits per second.
bool setOpusBitrate(SNDFILE* file, int kbps, int channels)
{
    const double perChannel = kbps * 1000.0 / channels;
    return setLevel(file, 1.0 - (perChannel - 6000.0 + 0.5) / 250000.0);
}
} // namespace

bool isVorbis(const SoundFormat& format)
{
    return format.sndfileFormat({}) == (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
}

juce::String encodingProblem(const SoundFormat& format, const Encoding& encoding)
{
    const auto option = encoding.bitrateKbps ? "--bitrate" : "--quality";
    if (!encoding.bitrateKbps && !encoding.quality)
        return {};
    if (encoding.bitrateKbps && encoding.quality)
        return "--bitrate and --quality: choose one (a constant bitrate, or a quality at a variable one)";
    if (!format.lossy)
        return juce::String(option) + ": " + format.name + " is lossless and takes no bitrate or quality";
    if (!encoding.bitrateKbps)
        return {};
    const int kbps = *encoding.bitrateKbps;
    if (format.majorFormat == SF_FORMAT_MPEG && !mp3Bitrates.contains(kbps))
    {
        juce::StringArray rates;
        for (const int rate : mp3Bitrates)
            rates.add(juce::String(rate));
        return "--bitrate " + juce::String(kbps) + ": MP3 is written at " + rates.joinIntoString(", ") +
               " kbps";
    }
    const auto [lowest, highest] = isVorbis(format) ? std::pair{vorbisLowestKbps, vorbisHighestKbps}
                                                    : std::pair{opusLowestKbps, opusHighestKbps};
    if (format.majorFormat != SF_FORMAT_MPEG && (kbps < lowest || kbps > highest))
        return "--bitrate " + juce::String(kbps) + ": " + format.name + " is written at " +
               juce::String(lowest) + " to " + juce::String(highest) + " kbps";
    return {};
}

bool applyEncoding(SNDFILE* file, const SoundFormat& format, const Encoding& encoding, int rate, int channels)
{
    const bool mp3 = format.majorFormat == SF_FORMAT_MPEG;
    if (encoding.bitrateKbps)
        return mp3 ? setMp3Bitrate(file, *encoding.bitrateKbps, rate)
                   : setOpusBitrate(file, *encoding.bitrateKbps, channels);
    if (!encoding.quality)
        return true;
    const double level = 1.0 - *encoding.quality / 10.0;
    if (isVorbis(format))
    {
        double quality = 1.0 - level;
        return sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality)) == SF_TRUE;
    }
    return (!mp3 || setMode(file, SF_BITRATE_MODE_VARIABLE)) && setLevel(file, level);
}

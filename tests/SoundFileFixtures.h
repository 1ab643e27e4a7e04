#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <cmath>
#include <vector>

// A file written by libsndfile directly, in a coding the renderer reads but need not write; null
// when libsndfile refuses it.
inline SNDFILE* openForWriting(const juce::File& file, int format, int channels, int sampleRate)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    return sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
}

// `seconds` of a mono tone at 44.1 kHz written by libsndfile in `format`; false when it refuses.
inline bool writeToneWithSndfile(const juce::File& file, int format, int seconds)
{
    SNDFILE* f = openForWriting(file, format, 1, 44100);
    if (f == nullptr)
        return false;
    std::vector<short> tone((size_t)seconds * 44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (short)(8000.0 * std::sin(0.05 * (double)i));
    const bool written = sf_writef_short(f, tone.data(), (sf_count_t)tone.size()) == (sf_count_t)tone.size();
    return sf_close(f) == 0 && written;
}

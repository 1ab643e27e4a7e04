#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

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

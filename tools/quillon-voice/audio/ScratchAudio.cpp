/*
 * Keeps processed float audio in an unnamed scratch file. append() writes interleaved frames at
 * the file's current offset and counts them, rewind() moves back to the start, and read() returns
 * frames in the same layout. One vector serves as the interleaving buffer in both directions.
 */
#include "audio/ScratchAudio.h"
#include "audio/SampleCodec.h"
#include "files/Descriptors.h"
#include "files/Failure.h"
#include "files/Temporaries.h"

#include <cerrno>
#include <unistd.h>

ScratchAudio::ScratchAudio(const juce::File& scratchFolder, int numChannels)
    : folder(scratchFolder), channels(numChannels), fd(openScratchFile(scratchFolder))
{
}

ScratchAudio::~ScratchAudio()
{
    ::close(fd);
}

void ScratchAudio::append(const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    sampleCodec::interleave(buffer, start, numFrames, interleaved);
    if (const int error = writeFully(fd, interleaved.data(), interleaved.size() * sizeof(float)))
        throw Failure("cannot keep the processed audio in " + folder.getFullPathName() + ": " +
                      describeErrno(error));
    frames += numFrames;
}

void ScratchAudio::rewind()
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        throw Failure("cannot read the processed audio back: " + describeErrno(errno));
}

int ScratchAudio::read(juce::AudioBuffer<float>& buffer, int numFrames)
{
    // The request is sized for numFrames frames; the last read near the end may get fewer.
    interleaved.resize((size_t)(numFrames * channels));
    size_t got = 0;
    if (const int error = readFully(fd, interleaved.data(), interleaved.size() * sizeof(float), got))
        throw Failure("cannot read the processed audio back: " + describeErrno(error));
    // A trailing partial frame is dropped: with 2 channels, 20 bytes give 20 / 8 = 2 frames.
    const int framesRead = (int)(got / (sizeof(float) * (size_t)channels));
    sampleCodec::deinterleave(interleaved.data(), buffer, 0, framesRead);
    return framesRead;
}

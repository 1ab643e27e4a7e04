#pragma once

#include "dsp/RealFft.h"

#include <cstdint>
#include <vector>

// Learns the mean noise power per bin of a whole recording, fed in order, block by block: the mean
// power spectrum of its quietest frames. Frames are ranked by their mean log power over the bins, so
// speech in any band lifts a frame out of the selection; frames are summed into 0.1 dB classes of that
// rank, so memory does not grow with the length of the recording. Not for the audio thread.
class NoiseProfile
{
public:
    NoiseProfile(double sampleRate, int numChannels);

    // Feeds the channel mix; any block size.
    void add(const float* const* input, int numSamples);

    // Mean power per bin (the scale of NoiseRemover's spectra) of the quietest `quietShare` of the
    // frames seen. Digital silence counts as the quietest: a recording with that much of it has (next
    // to) no noise to remove.
    std::vector<float> meanNoisePower(double quietShare = 0.1) const;

private:
    void analyseFrame();
    int rankClass() const noexcept;

    int channels;
    int frameSize;
    int hopSize;
    int numBins;
    RealFft fft;
    std::vector<float> window;
    std::vector<float> frame;
    std::vector<float> spectrum;
    std::vector<float> power;
    int fill;

    std::vector<std::int64_t> classCounts;
    std::vector<std::vector<double>> classSums;
};

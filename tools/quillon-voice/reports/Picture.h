#pragma once

#include "delivery/Loudness.h"
#include "reports/Spectrogram.h"

#include <juce_graphics/juce_graphics.h>

#include <tuple>
#include <vector>

struct PictureInfo
{
    juce::String title;    // the input's name
    juce::String settings; // the preset or "custom settings"
    Levels before;
    Levels after;
};

// One band of the change per band: its edges in Hz and the mean level change in dB over the
// moments where the input has something in the band (positive: removed).
struct BandChange
{
    double lowHz;
    double highHz;
    double removedDb;
};

std::vector<BandChange> changePerBand(const Spectrogram& before, const Spectrogram& after, int numBands);

// The input's and the output's spectrograms on a shared time axis and dB colour scale, with the
// change per band beside the output, in the plug-in's palette; without an output, the input's
// alone.
juce::Image drawBeforeAfter(const Spectrogram& before, const Spectrogram* after, const PictureInfo& info);

constexpr int pictureWidth = 1280;
constexpr int pictureHeight = 800;

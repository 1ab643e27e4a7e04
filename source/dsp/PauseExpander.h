#pragma once

// Downward expansion of what stays under a threshold: the room tone between words made quieter, by
// at most `rangeDb`, with a gain that opens at once when the voice comes back and closes slowly, so
// that the pauses stay even and never turn to silence. Above the threshold the signal passes as it is.
class PauseExpander
{
public:
    struct Settings
    {
        double thresholdDb = -60.0; // of the channels' mean power, smoothed over a few milliseconds
        double ratio = 2.0;         // each dB under the threshold ends ratio dB under it
        double rangeDb = 20.0;      // the deepest cut
    };

    void prepare(double sampleRate, const Settings& settings) noexcept;

    // In place; one gain for all channels.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    double deepestCutDb() const noexcept { return deepestCut; }

private:
    double targetGainDb(double power) const noexcept;

    Settings settings;
    double levelCoef = 0.0;
    double openCoef = 0.0;
    double closeCoef = 0.0;
    double power = 0.0;
    double gainDb = 0.0;
    double deepestCut = 0.0;
};

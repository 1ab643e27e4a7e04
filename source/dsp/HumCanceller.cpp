/*
 * Runs the MainsPeriod candidates through a recording in 20-ms frames. `run` stores each sample in
 * the current frame and adds the power of its channel mix; it then either advances the candidates
 * or subtracts the chosen period's hum in place. `endFrame` keeps a slowly rising noise floor, and
 * when three frames in a row are quiet it lets the period learn from the middle one, which is held
 * in `previous`. `findHum` keeps the candidate with the largest share, settles it and asks for
 * another pass, and `finishLearning` then rewinds. `restartFrames` resets the floor and the quiet
 * history before each pass.
 */
#include "dsp/HumCanceller.h"
#include "dsp/InputRange.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double mainsFrequencies[] = {50.0, 60.0};
constexpr double frameSeconds = 0.02;
constexpr double quietWithinDb = 2.0; // a frame this close to the floor is a pause
constexpr double floorRiseDbPerSecond = 0.5;
constexpr double humShare = 0.1;     // of the pauses' power, for the hum to be removed
constexpr double keptShare = 0.0398; // -28 dB of the hum are left

double decibelsToPower(double db)
{
    return std::pow(10.0, db / 10.0);
}
} // namespace

void HumCanceller::prepare(double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channels = std::clamp(numChannels, 1, maxChannels);
    // At 48 kHz this gives 960 samples per frame.
    frameLength = (int)std::lround(frameSeconds * sampleRate);
    frame.assign((std::size_t)channels, std::vector<float>((std::size_t)frameLength, 0.0f));
    // `previous` gets the same shape as `frame`, so the swap in `endFrame` exchanges the buffers
    // without allocating.
    previous = frame;
    // 0.5 dB/s over a 0.02 s frame is 0.01 dB, a power factor of about 1.0023 by which the floor
    // may rise per frame.
    floorRise = decibelsToPower(floorRiseDbPerSecond * frameSeconds);
    candidates.assign(std::size(mainsFrequencies), MainsPeriod{});
    for (std::size_t i = 0; i < candidates.size(); ++i)
        candidates[i].prepare(sampleRate, mainsFrequencies[i], channels, frameLength);
    chosen = -1;
    searching = learning = true;
    restartFrames();
}

void HumCanceller::setAmount(float newAmount) noexcept
{
    amount = std::clamp(newAmount, 0.0f, 1.0f);
}

MainsPeriod* HumCanceller::active() noexcept
{
    return chosen >= 0 ? &candidates[(std::size_t)chosen] : nullptr;
}

void HumCanceller::humLeft(float* mix, int numSamples) const
{
    std::fill(mix, mix + numSamples, 0.0f);
    if (chosen < 0)
        return;
    // A local copy, rewound to the recording's start, so this const method leaves the live phase
    // untouched.
    MainsPeriod period = candidates[(std::size_t)chosen];
    period.restart();
    // At amount 1 the scale is keptShare/channels and at amount 0 it is 1/channels, so the sum
    // becomes a channel mean of the hum that is left.
    const double scale = (1.0 - amount * (1.0 - keptShare)) / channels;
    for (int i = 0; i < numSamples; ++i)
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            sum += period.hum(c);
        mix[i] = (float)(scale * sum);
        period.advance();
    }
}

// Every sample goes into the current frame and its power, in runs that end where a frame does.
// With `output`, the chosen period's hum is taken from each sample of the run, in place; without,
// the periods only move on.
void HumCanceller::run(const float* const* audio, int numSamples, float* const* output)
{
    MainsPeriod* const period = active();
    for (int start = 0; start < numSamples;)
    {
        // Each run stops at the frame's end, so a frame is ended exactly when `fill` reaches
        // `frameLength`.
        const int length = std::min(numSamples - start, frameLength - fill);
        takeIntoFrame(audio, start, length);
        // `subtract` reads the samples that `takeIntoFrame` has just stored at fill+i, so it must
        // come after it and before `fill` moves on.
        if (output != nullptr && period != nullptr)
            subtract(*period, output, start, length);
        else if (searching)
            for (auto& candidate : candidates)
                candidate.advance(length);
        else if (period != nullptr)
            period->advance(length);
        start += length;
        fill += length;
        if (fill == frameLength)
            endFrame();
    }
}

void HumCanceller::takeIntoFrame(const float* const* audio, int start, int length) noexcept
{
    const double share = 1.0 / channels;
    for (int i = 0; i < length; ++i)
    {
        double mix = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            const float x = inRangeOrSilence(audio[c][start + i]);
            frame[(std::size_t)c][(std::size_t)(fill + i)] = x;
            mix += x;
        }
        mix *= share;
        framePower += mix * mix;
    }
}

void HumCanceller::subtract(MainsPeriod& period, float* const* output, int start, int length) noexcept
{
    const double scale = amount * (1.0 - keptShare);
    for (int i = 0; i < length; ++i)
    {
        for (int c = 0; c < channels; ++c)
            output[c][start + i] =
                frame[(std::size_t)c][(std::size_t)(fill + i)] - (float)(scale * period.hum(c));
        period.advance();
    }
}

void HumCanceller::endFrame()
{
    const double power = framePower / frameLength;
    // The first frame sets the floor; after that the floor is the lower of this frame's power and
    // the old floor raised by `floorRise`.
    floorPower = floorPower < 0.0 ? power : std::min(power, floorPower * floorRise);
    const bool quiet = power <= floorPower * decibelsToPower(quietWithinDb);
    // The middle frame, `previous`, is learnt from only when the frames on both sides of it are
    // quiet too.
    const bool learnPrevious = beforePreviousQuiet && previousQuiet && quiet;
    auto moveOn = [&](MainsPeriod& period)
    {
        if (learnPrevious)
            period.learnFrom(previous);
        period.nextFrame();
    };
    if (searching)
        for (auto& candidate : candidates)
            moveOn(candidate);
    else if (MainsPeriod* const period = active())
        moveOn(*period);
    beforePreviousQuiet = previousQuiet;
    previousQuiet = quiet;
    // The ended frame becomes `previous`, and the old `previous` buffer is overwritten as the next
    // frame.
    std::swap(frame, previous);
    fill = 0;
    framePower = 0.0;
}

void HumCanceller::restartFrames() noexcept
{
    fill = 0;
    framePower = 0.0;
    floorPower = -1.0;
    previousQuiet = beforePreviousQuiet = false;
}

void HumCanceller::learn(const float* const* audio, int numSamples)
{
    if (learning)
        run(audio, numSamples, nullptr);
}

bool HumCanceller::findHum()
{
    searching = false;
    chosen = -1;
    // Starting at humShare means a share of at least 0.1 is needed, and `>=` lets a later
    // candidate win a tie.
    double best = humShare;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].learntEnough() && candidates[i].share() >= best)
        {
            best = candidates[i].share();
            chosen = (int)i;
        }
    if (MainsPeriod* const period = active())
        period->settle();
    // Without hum, `learning` turns false, so a further `learn` does nothing and `process` returns
    // early.
    learning = chosen >= 0;
    restartFrames();
    return learning;
}

double HumCanceller::finishLearning()
{
    learning = false;
    MainsPeriod* const period = active();
    // The check is repeated after the last pass because `settle` forgot the waveform and it was
    // learnt again.
    if (period == nullptr || !period->learntEnough() || period->share() < humShare)
    {
        chosen = -1;
        return 0.0;
    }
    const double found = period->meanFrequency();
    period->restart();
    restartFrames();
    return found;
}

void HumCanceller::process(float* const* audio, int numChannels, int numSamples) noexcept
{
    // With fewer channels than were learnt, nothing is done; any extra channels are left as they
    // are, since `run` touches only the learnt ones.
    if (chosen < 0 || learning || numChannels < channels)
        return;
    run(audio, numSamples, audio);
}

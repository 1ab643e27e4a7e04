/*
 * Audio goes in and out of process in runs cut at hop boundaries, a hop being a quarter frame.
 * Each completed hop triggers processFrame: it windows and transforms the channel mix and gets a
 * noise estimate from the tracker, or the learnt profile scaled by followProfile. It turns that
 * estimate into one gain per bin and applies the gains to each channel's own spectrum before
 * overlap-adding. The samples handed back for a hop come from `ready`, which the previous frame's
 * overlap-add filled. prepare must run before process; reset clears the signal buffers and keeps
 * the profile.
 */
#include "dsp/NoiseRemover.h"
#include "dsp/InputRange.h"
#include "dsp/NoiseFrames.h"

#include <algorithm>
#include <stdexcept>

namespace
{
// Square-root Hann analysis times synthesis is a Hann window, and Hann windows a quarter frame apart
// sum to 2.
constexpr float overlapScale = 0.5f;
// The profile follows the tracked noise up to 2 times (+3 dB): a fan's slow swell, not speech. Only
// bins within 40 dB of the profile's loudest one have a say.
constexpr float maxProfileScale = 2.0f;
// A power ratio of 1e-4 is 40 dB: with the loudest bin at 1.0, only bins above 0.0001 take part in
// the median that scales the profile.
constexpr float profileBinShare = 1.0e-4f;
constexpr int framesPerScale = 8; // the tracked noise moves slowly: a new scale every 8 hops is enough
} // namespace

void NoiseRemover::prepare(double sampleRate, int numChannels)
{
    // A request for 6 channels gives 2; process leaves the channels past this count untouched.
    channels = std::clamp(numChannels, 1, maxChannels);
    const int order = noiseframes::order(sampleRate);
    frameSize = 1 << order;
    // A quarter-frame hop is what makes overlapScale right: four square-root Hann pairs overlap at
    // each sample.
    hopSize = frameSize / 4;
    fft = std::make_unique<RealFft>(order);
    window = noiseframes::sqrtHann(frameSize);
    input.assign((size_t)channels, std::vector<float>((size_t)frameSize));
    overlapAdd.assign((size_t)channels, std::vector<float>((size_t)frameSize));
    ready.assign((size_t)channels, std::vector<float>((size_t)hopSize));
    // Holds numBins interleaved real/imaginary pairs, 2 * (frameSize / 2 + 1) = frameSize + 2
    // floats, as applyGain indexes them.
    spectrum.assign((size_t)frameSize + 2, 0.0f);
    mixSpectrum.assign((size_t)frameSize + 2, 0.0f);
    power.assign((size_t)numBins(), 0.0f);
    gain.assign((size_t)numBins(), 1.0f);
    profile.assign((size_t)numBins(), 0.0f);
    scaledProfile.assign((size_t)numBins(), 0.0f);
    ratios.assign((size_t)numBins(), 0.0f);
    profileBins.clear();
    profileBins.reserve((size_t)numBins());
    hasProfile = false;
    // The tracker gets the hop length in seconds and the suppression stage gets the bin spacing in
    // Hz, e.g. 48000 / 1024 = 46.875 Hz.
    tracker.prepare(numBins(), hopSize / sampleRate);
    suppression.prepare(numBins(), sampleRate / frameSize);
    reset();
}

void NoiseRemover::reset() noexcept
{
    for (auto* buffers : {&input, &overlapAdd, &ready})
        for (auto& b : *buffers)
            std::fill(b.begin(), b.end(), 0.0f);
    hopFill = 0;
    // Zero makes the next frame that uses the profile compute a fresh scale instead of reusing a
    // stale one.
    framesToScale = 0;
    tracker.reset();
    suppression.reset();
}

void NoiseRemover::setAmount(float newAmount) noexcept
{
    // A relaxed store is enough for one float; processFrame reads it once per frame.
    amount.store(std::clamp(newAmount, 0.0f, 1.0f), std::memory_order_relaxed);
}

void NoiseRemover::setNoiseProfile(const std::vector<float>& meanPower)
{
    // An empty vector only switches back to the tracker; the old profile data stays but is not
    // read.
    hasProfile = !meanPower.empty();
    if (!hasProfile)
        return;
    // The size is checked before copying because a longer vector would write past the end of
    // `profile`.
    if ((int)meanPower.size() != numBins())
        throw std::invalid_argument("noise profile: wrong number of bins for this sample rate");
    std::copy(meanPower.begin(), meanPower.end(), profile.begin());
    // The unscaled profile is used until followProfile next recomputes the scale.
    std::copy(meanPower.begin(), meanPower.end(), scaledProfile.begin());
    // If every bin is zero, `loudest` is 0 and no bin passes the test, so profileBins stays empty
    // and the scale stays 1.
    const float loudest = *std::max_element(profile.begin(), profile.end());
    profileBins.clear();
    for (size_t b = 0; b < profile.size(); ++b)
        if (profile[b] > profileBinShare * loudest)
            profileBins.push_back(b);
}

void NoiseRemover::process(float* const* audio, int numChannels, int numSamples) noexcept
{
    const int nch = std::min(numChannels, channels);

    // Runs end where a hop completes: a run's input goes into the frame, its output comes from the
    // hop that the last frame finished.
    for (int start = 0; start < numSamples;)
    {
        // Example: with hopSize 256, hopFill 200 and 100 samples left, len is 56, the frame runs,
        // then the next run takes the remaining 44.
        const int len = std::min(numSamples - start, hopSize - hopFill);
        for (int c = 0; c < channels; ++c)
        {
            // New samples land in the frame's last hop at offset hopFill; the earlier three hops
            // hold past input.
            float* frameTail = input[(size_t)c].data() + frameSize - hopSize + hopFill;
            const float* finished = ready[(size_t)c].data() + hopFill;
            if (c < nch)
            {
                float* samples = audio[c] + start;
                // The input must be read into the frame before the finished output is copied over
                // the same samples.
                std::transform(samples, samples + len, frameTail, inRangeOrSilence);
                std::copy(finished, finished + len, samples);
            }
            else
            {
                // Prepared channels the caller did not pass are fed zeros, so analyseMix, which
                // reads the last channel, sees a defined frame.
                std::fill(frameTail, frameTail + len, 0.0f);
            }
        }
        hopFill += len;
        start += len;
        if (hopFill == hopSize)
        {
            processFrame();
            hopFill = 0;
        }
    }
}

void NoiseRemover::processFrame() noexcept
{
    analyseMix();
    // The tracker runs every frame even with a profile, because followProfile needs its current
    // estimate.
    const float* tracked = tracker.update(power.data());
    const float* noise = hasProfile ? followProfile(tracked) : tracked;
    suppression.compute(power.data(), noise, amount.load(std::memory_order_relaxed), gain.data());

    for (int c = 0; c < channels; ++c)
    {
        applyGain(c);
        auto& in = input[(size_t)c];
        // The shift by one hop must follow applyGain, which reads the whole frame; it frees the
        // tail for the next hop's samples.
        std::copy(in.begin() + hopSize, in.end(), in.begin());
    }
}

// The profile times the median of tracked / profile over the bins that carry the noise, within
// 1..maxProfileScale, renewed every framesPerScale frames.
const float* NoiseRemover::followProfile(const float* tracked) noexcept
{
    // The post-decrement gives one recomputation every framesPerScale frames: after a recompute
    // sets 7, the next 7 calls return the cached profile.
    if (framesToScale-- > 0)
        return scaledProfile.data();
    framesToScale = framesPerScale - 1;
    const size_t n = profileBins.size();
    for (size_t i = 0; i < n; ++i)
        ratios[i] = tracked[profileBins[i]] / profile[profileBins[i]];
    float scale = 1.0f;
    if (n > 0)
    {
        // nth_element puts the n/2-th smallest ratio in place; for n = 5 that is the third, for an
        // even n the upper of the two middle ones.
        const auto middle = ratios.begin() + (std::ptrdiff_t)(n / 2);
        std::nth_element(ratios.begin(), middle, ratios.begin() + (std::ptrdiff_t)n);
        // The lower bound of 1 keeps the noise at or above the learnt profile: a median of 0.6
        // becomes 1, and 3 becomes 2.
        scale = std::clamp(*middle, 1.0f, maxProfileScale);
    }
    for (size_t b = 0; b < profile.size(); ++b)
        scaledProfile[b] = scale * profile[b];
    return scaledProfile.data();
}

void NoiseRemover::analyseMix() noexcept
{
    // With two channels the mix is their average (share 0.5); with one, `first` and `last` are the
    // same buffer.
    const float* first = input[0].data();
    const float* last = input.back().data();
    const float share = 1.0f / (float)channels;
    for (size_t i = 0; i < (size_t)frameSize; ++i)
        mixSpectrum[i] = (channels == 1 ? first[i] : (first[i] + last[i]) * share) * window[i];
    fft->forward(mixSpectrum.data(), mixSpectrum.data());
    noiseframes::powerOf(mixSpectrum.data(), power.data(), power.size());
}

void NoiseRemover::applyGain(int channel) noexcept
{
    if (channels == 1)
    {
        // For mono the windowed mix spectrum already is this channel's spectrum, which saves a
        // second forward transform.
        std::copy(mixSpectrum.begin(), mixSpectrum.end(), spectrum.begin());
    }
    else
    {
        const auto& in = input[(size_t)channel];
        for (size_t i = 0; i < (size_t)frameSize; ++i)
            spectrum[i] = in[i] * window[i];
        fft->forward(spectrum.data(), spectrum.data());
    }
    for (size_t b = 0; b < gain.size(); ++b)
    {
        // The same real gain scales both parts of a bin, changing its magnitude and keeping its
        // phase.
        spectrum[2 * b] *= gain[b];
        spectrum[2 * b + 1] *= gain[b];
    }
    fft->inverse(spectrum.data(), spectrum.data());

    auto& acc = overlapAdd[(size_t)channel];
    for (size_t i = 0; i < (size_t)frameSize; ++i)
        acc[i] += spectrum[i] * window[i] * overlapScale;
    auto& out = ready[(size_t)channel];
    // The accumulator's first hop gets no more contributions from later frames, so it is final
    // output. Shifting and zeroing the last hop readies the accumulator for the next frame.
    std::copy(acc.begin(), acc.begin() + hopSize, out.begin());
    std::copy(acc.begin() + hopSize, acc.end(), acc.begin());
    std::fill(acc.end() - hopSize, acc.end(), 0.0f);
}

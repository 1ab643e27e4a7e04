#include "dsp/SuppressionGain.h"
#include "dsp/FastLog.h"
#include "dsp/VectorClones.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float noiseOverestimate = 1.4f;         // +1.5 dB: margin for a noise that wavers
constexpr float decisionDirected = 0.9f;          // weight of the last frame's speech estimate
constexpr float minimumXi = 0.00316f;             // -25 dB
constexpr float floorGainLog2 = -31.0f / 6.0206f; // -31 dB
constexpr float powerTimeSmoothing = 0.5f;
constexpr float zetaSmoothing = 0.7f;
// What the smoothed SNRs carry to the next frame is capped, so that they fall within a few frames of
// speech ending, however loud it was.
constexpr float carriedSnrLimit = 4.0f;
constexpr float zetaLow = 0.1f;           // -10 dB: speech absent
constexpr float zetaSpanLog2 = 1.660964f; // up to 5 dB above: speech present
constexpr float maxAbsence = 0.95f;
constexpr float gainSmoothing = 0.9f; // where speech is absent
constexpr double globalBandHz = 700.0;
constexpr float log2e = 1.442695f;

// log2 of the log-spectral-amplitude gain xi / (1 + xi) * exp(E1(v) / 2), for v > 0, capped at 0. E1
// from the polynomial below 1 and the rational approximation above (Abramowitz and Stegun 5.1.53 and
// 5.1.56, errors 2e-7 and 5e-5), both computed, one selected. Below 1, E1's -ln(v) joins the ratio's
// logarithm: one log2 for both.
[[gnu::always_inline]] inline float lsaGainLog2(float xi, float v) noexcept
{
    const float ratio = xi / (1.0f + xi);
    const float x = fastlog::max(v, 1.0e-30f);
    const float s = fastlog::min(x, 1.0f);
    const float polynomial =
        -0.57721566f +
        s * (0.99999193f + s * (-0.24991055f + s * (0.05519968f + s * (-0.00976004f + s * 0.00107857f))));
    const float y = fastlog::min(fastlog::max(x, 1.0f), 80.0f);
    const float rational = (y * y + 2.334733f * y + 0.250621f) / (y * y + 3.330657f * y + 1.681534f);
    const float above = fastlog::exp2(-log2e * y) / y * rational;
    const float log2Gain =
        0.5f * (fastlog::log2(ratio * ratio / s) + log2e * fastlog::select(x > 1.0f, above, polynomial));
    return fastlog::min(log2Gain, 0.0f);
}

// xi, v, the speech gain's log2 and its power estimate per bin, from the decision-directed a-priori SNR.
QV_WITH_AVX2_CLONE void estimateBins(const float* __restrict gamma, const float* __restrict gammaSmoothed,
                                     float carry, float* __restrict previousSpeech, float* __restrict xi,
                                     float* __restrict v, float* __restrict speechLog2, int n)
{
    for (int b = 0; b < n; ++b)
    {
        const float fresh = fastlog::max(gammaSmoothed[b] - 1.0f, 0.0f);
        const float x = fastlog::max(carry * previousSpeech[b] + (1.0f - carry) * fresh, minimumXi);
        const float ratioGamma = x / (1.0f + x) * gamma[b];
        const float g = lsaGainLog2(x, ratioGamma);
        xi[b] = x;
        v[b] = ratioGamma;
        speechLog2[b] = g;
        previousSpeech[b] = fastlog::exp2(2.0f * g) * gamma[b];
    }
}

// 3-tap [1 2 1] / 4 across bins, mirrored at the ends.
void smoothAcross(const float* in, float* out, int n)
{
    const size_t last = (size_t)n - 1;
    out[0] = 0.5f * (in[0] + in[1]);
    for (size_t b = 1; b < last; ++b)
        out[b] = 0.25f * in[b - 1] + 0.5f * in[b] + 0.25f * in[b + 1];
    out[last] = 0.5f * (in[last - 1] + in[last]);
}

// 0 at or below zetaLow, 1 from 5 dB above, linear in dB between.
[[gnu::always_inline]] inline float presenceOf(float z) noexcept
{
    const float position = fastlog::log2(fastlog::max(z, zetaLow) / zetaLow) * (1.0f / zetaSpanLog2);
    return fastlog::min(position, 1.0f);
}

// The gain per bin: the speech gain where speech is likely, the floor where not, mixed in dB. Where
// speech is unlikely the mix is also smoothed over time, so that lone peaks of the noise do not ring.
QV_WITH_AVX2_CLONE void weighBins(const float* __restrict zetaLocal, const float* __restrict zetaGlobal,
                                  const float* __restrict xi, const float* __restrict v,
                                  const float* __restrict speechLog2, float keep, float amount,
                                  float* __restrict smoothedLog2, float* __restrict gain, int n)
{
    for (int b = 0; b < n; ++b)
    {
        const float absence =
            fastlog::min(maxAbsence, 1.0f - presenceOf(zetaLocal[b]) * presenceOf(zetaGlobal[b]));
        const float likelihood = (1.0f + xi[b]) * fastlog::exp2(-log2e * fastlog::min(v[b], 80.0f));
        const float p = (1.0f - absence) / (1.0f - absence + absence * likelihood);
        const float mixed = p * speechLog2[b] + (1.0f - p) * floorGainLog2;
        const float hold = keep * (1.0f - p);
        const float log2Gain = fastlog::max(hold * smoothedLog2[b] + (1.0f - hold) * mixed, floorGainLog2);
        smoothedLog2[b] = log2Gain;
        gain[b] = fastlog::exp2(amount * log2Gain);
    }
}
} // namespace

void SuppressionGain::prepare(int numBins, double binHz)
{
    bins = numBins;
    globalHalfWidth = std::max(1, (int)std::lround(globalBandHz / binHz));
    for (auto* a : {&noiseSmoothed, &gamma, &gammaSmoothed, &powerSmoothed, &xi, &v, &speechLog2, &gainLog2,
                    &previousSpeech, &zeta, &zetaLocal, &zetaGlobal, &inverseGlobalCount})
        a->assign((size_t)numBins, 0.0f);
    zetaSums.assign((size_t)numBins + 1, 0.0);
    for (int b = 0; b < numBins; ++b)
    {
        const int count = std::min(b + globalHalfWidth, numBins - 1) - std::max(b - globalHalfWidth, 0) + 1;
        inverseGlobalCount[(size_t)b] = 1.0f / (float)count;
    }
    reset();
}

void SuppressionGain::reset() noexcept
{
    first = true;
}

void SuppressionGain::compute(const float* power, const float* noise, float amount, float* gain) noexcept
{
    smoothPowers(power, noise);
    estimateSpeech();
    weighByPresence(amount, gain);
    first = false;
}

void SuppressionGain::smoothPowers(const float* power, const float* noise) noexcept
{
    smoothAcross(noise, noiseSmoothed.data(), bins);
    smoothAcross(power, gammaSmoothed.data(), bins);
    const float keep = first ? 0.0f : powerTimeSmoothing;
    for (size_t b = 0; b < (size_t)bins; ++b)
    {
        const float margin = noiseOverestimate * noiseSmoothed[b];
        const float carried = fastlog::min(powerSmoothed[b], carriedSnrLimit * margin);
        powerSmoothed[b] = keep * carried + (1.0f - keep) * gammaSmoothed[b];
        const float inverseNoise = 1.0f / (margin + 1.0e-20f);
        gamma[b] = power[b] * inverseNoise;
        gammaSmoothed[b] = powerSmoothed[b] * inverseNoise;
    }
}

void SuppressionGain::estimateSpeech() noexcept
{
    estimateBins(gamma.data(), gammaSmoothed.data(), first ? 0.0f : decisionDirected, previousSpeech.data(),
                 xi.data(), v.data(), speechLog2.data(), bins);
}

// Means of zeta over 3 bins and over 2 * globalHalfWidth + 1 bins, clipped to the spectrum.
void SuppressionGain::averageZeta() noexcept
{
    const size_t last = (size_t)bins - 1;
    zetaLocal[0] = 0.5f * (zeta[0] + zeta[1]);
    for (size_t b = 1; b < last; ++b)
        zetaLocal[b] = (zeta[b - 1] + zeta[b] + zeta[b + 1]) * (1.0f / 3.0f);
    zetaLocal[last] = 0.5f * (zeta[last - 1] + zeta[last]);

    for (size_t b = 0; b <= last; ++b)
        zetaSums[b + 1] = zetaSums[b] + zeta[b];
    const auto h = (size_t)globalHalfWidth;
    for (size_t b = 0; b <= last; ++b)
    {
        const size_t lo = b > h ? b - h : 0;
        const size_t hi = std::min(b + h, last) + 1;
        zetaGlobal[b] = (float)(zetaSums[hi] - zetaSums[lo]) * inverseGlobalCount[b];
    }
}

void SuppressionGain::weighByPresence(float amount, float* gain) noexcept
{
    const float keep = first ? 0.0f : zetaSmoothing;
    for (size_t b = 0; b < (size_t)bins; ++b)
        zeta[b] = keep * fastlog::min(zeta[b], carriedSnrLimit) + (1.0f - keep) * xi[b];
    averageZeta();

    weighBins(zetaLocal.data(), zetaGlobal.data(), xi.data(), v.data(), speechLog2.data(),
              first ? 0.0f : gainSmoothing, amount, gainLog2.data(), gain, bins);
}

/*
 * Renders the voice chain sample by sample as a reference. A spectral stage runs every 256 input
 * samples on 1024-sample Hann-windowed frames and scales each of 513 bins by a gain that lowers
 * noise and echo tails. A time-domain stage then applies the clarity EQ, a de-esser, a compressor,
 * a leveler and the output trim in 32-sample control steps, ending in a tanh clipper. processBlock
 * feeds frame through the hop buffer and the overlap-add ring, then calls post on the whole block.
 * Filter and envelope state persist across calls, so blocks must come in order, at the rate and
 * channel count given to the constructor.
 */
#pragma once

// A plain, unoptimised rendering of the voice chain's formulas, sample by sample, used to check
// the product's implementation. Written for clarity, not speed.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "compat/FrameworkCompat.h"

namespace reference
{
// Echo, noise, clarity, de-ess and punch are percentages, scaled by 0.01 where they are used;
// outDb is the output trim in dB, and -100 or lower mutes.
struct Settings
{
    float echo = 0, noise = 0, clarity = 0, deess = 0, punch = 0, outDb = 0;
    bool leveler = false;
};

struct Section
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    // Transposed direct form II: z1 and z2 carry the delayed partial sums from one sample to the
    // next.
    double run(double x)
    {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    // Divides by A0 so a0 is 1, and keeps the delay state, so coefficients can change between
    // samples without a reset.
    void design(double B0, double B1, double B2, double A0, double A1, double A2)
    {
        b0 = B0 / A0, b1 = B1 / A0, b2 = B2 / A0, a1 = A1 / A0, a2 = A2 / A0;
    }
};

// High-shelf biquad. A is 10^(dB/40) and twoQ is 2Q; with A = 1, numerator and denominator match
// and the filter is flat.
inline void designShelf(Section& s, double w0, double twoQ, double A)
{
    const double cw = std::cos(w0), al = std::sin(w0) / twoQ, sa = 2 * std::sqrt(A) * al;
    s.design(A * ((A + 1) + (A - 1) * cw + sa), -2 * A * ((A - 1) + (A + 1) * cw),
             A * ((A + 1) + (A - 1) * cw - sa), (A + 1) - (A - 1) * cw + sa, 2 * ((A - 1) - (A + 1) * cw),
             (A + 1) - (A - 1) * cw - sa);
}

// Peaking biquad with A = 10^(gainDb/40); at 0 dB it is flat.
inline void designPeak(Section& s, double w0, double twoQ, double gainDb)
{
    const double cw = std::cos(w0), al = std::sin(w0) / twoQ, A = std::pow(10.0, gainDb / 40);
    s.design(1 + al * A, -2 * cw, 1 - al * A, 1 + al / A, -2 * cw, 1 - al / A);
}

class Chain
{
public:
    Chain(double rate, int channels) : fs(rate), nch(channels)
    {
        // Time constants are per 256-sample hop of T seconds. The noise floor may rise 4.5 dB per
        // second, and bin peaks decay over 0.3 s. Gains rise over 12 ms and fall over 55 ms, and
        // the frame envelope rises over 10 ms and falls over 180 ms.
        const double T = 256 / fs;
        noiseRise = (float)std::pow(10.0, 4.5 * T / 20);
        peakDecay = (float)std::exp(-T / 0.3);
        gUp = (float)(1 - std::exp(-T / 0.012)), gDown = (float)(1 - std::exp(-T / 0.055));
        eUp = (float)(1 - std::exp(-T / 0.01)), eDown = (float)(1 - std::exp(-T / 0.18));
        std::fill(floor.begin(), floor.end(), 0.03f);
        std::fill(peak.begin(), peak.end(), 1e-6f);
        // Gains start at unity, so the first frames are not faded in.
        std::fill(gain.begin(), gain.end(), 1.0f);
        const double w0 = 2 * juce::MathConstants<double>::pi * 6500 / fs, al = std::sin(w0) / 1.6;
        // 6.5 kHz band-pass with 2Q = 1.6, which measures sibilance for the de-esser.
        detector.design(al, 0, -al, 1 + al, -2 * std::cos(w0), 1 - al);
        // Periodic Hann window, used both for analysis and for synthesis.
        for (int i = 0; i < 1024; ++i)
            window[(size_t)i] = (float)(0.5 - 0.5 * std::cos(2 * juce::MathConstants<double>::pi * i / 1024));
    }

    // Processes one host block in place (channels × samples, channel-major).
    void processBlock(std::vector<std::vector<float>>& block, const Settings& s)
    {
        const int n = (int)block[0].size();
        for (int k = 0; k < n; ++k)
        {
            for (int c = 0; c < nch; ++c)
                hop[(size_t)c][(size_t)fill] =
                    std::isfinite(block[(size_t)c][(size_t)k]) ? block[(size_t)c][(size_t)k] : 0.0f;
            // Every 256th sample completes a hop and runs one frame; the count carries over
            // between blocks.
            if (++fill == 256)
            {
                frame(s.echo * 0.01f, s.noise * 0.01f);
                fill = 0;
            }
            for (int c = 0; c < nch; ++c)
            {
                // Reads the overlap-add ring and clears the slot for later reuse. Trace: the first
                // frame runs at input sample 255, with hist[i] holding input i - 768, and it adds
                // its output at ring position 256 + i, so output lags input by 1024 samples.
                block[(size_t)c][(size_t)k] = ola[(size_t)c][(size_t)(readPos & 4095)];
                ola[(size_t)c][(size_t)(readPos & 4095)] = 0;
            }
            ++readPos;
        }
        post(block, s);
    }

    // De-essing cut, gain reduction and leveler gain in dB from the block's last control step.
    float deEss = 0, comp = 0, lev = 0;

private:
    void frame(float echo, float noise)
    {
        for (int c = 0; c < nch; ++c)
        {
            // Slides the history left by one hop and puts the newest 256 samples at its end,
            // keeping the last 1024 input samples in order.
            std::rotate(hist[(size_t)c].begin(), hist[(size_t)c].begin() + 256, hist[(size_t)c].end());
            std::copy(hop[(size_t)c].begin(), hop[(size_t)c].end(), hist[(size_t)c].end() - 256);
        }
        // The real-only transform needs twice the FFT size and returns 513 interleaved real and
        // imaginary pairs.
        std::vector<float> data(2048, 0.0f);
        // Gains are computed from the mean of the first two channels, so every channel gets the
        // same gains.
        for (int i = 0; i < 1024; ++i)
            data[(size_t)i] =
                (nch >= 2 ? 0.5f * (hist[0][(size_t)i] + hist[1][(size_t)i]) : hist[0][(size_t)i]) *
                window[(size_t)i];
        fft.performRealOnlyForwardTransform(data.data(), false);
        std::vector<float> mag(513);
        float total = 0;
        for (int b = 0; b < 513; ++b)
        {
            mag[(size_t)b] = std::sqrt(data[(size_t)(2 * b)] * data[(size_t)(2 * b)] +
                                       data[(size_t)(2 * b + 1)] * data[(size_t)(2 * b + 1)]) +
                             1e-9f;
            total += mag[(size_t)b];
        }
        env += (total - env) * (total > env ? eUp : eDown);
        // tail grows as the frame falls below 60% of its envelope; for example, total = 0.3 env
        // gives 0.5.
        const float tail = std::clamp(1 - total / (0.6f * env + 1e-6f), 0.0f, 1.0f);
        const float floorGain = std::pow(10.0f, -24 * noise / 20),
                    tailGain = std::pow(10.0f, -18 * echo * tail / 20);
        // At 100%, noise floors the gain at -24 dB, and echo gives a -18 dB tail gain and a -30 dB
        // floor.
        const float echoFloor = std::pow(10.0f, -30 * echo / 20);
        std::vector<float> raw(513);
        for (size_t b = 0; b < 513; ++b)
        {
            const float m = mag[b];
            // Minimum tracker: the floor drops at once to a lower magnitude and otherwise rises by
            // noiseRise per hop.
            floor[b] = floor[b] > m ? m : floor[b] * noiseRise;
            // Example: noise 0.5 and a floor at a quarter of m give 1 - 2 × 0.25 = 0.5, which is
            // above the floor gain of about 0.25.
            const float gN =
                noise > 0.001f
                    ? std::max(floorGain, std::clamp(1 - (1 + 2 * noise) * floor[b] / m, 0.0f, 1.0f))
                    : 1;
            peak[b] = std::max(peak[b] * peakDecay, m);
            // Bins below their decaying peak, as in a reverb tail, are lowered by (m/peak)^(3
            // echo), and lowered further when the frame is in a tail.
            const float gE =
                echo > 0.001f
                    ? std::max(echoFloor, std::pow(std::clamp(m / peak[b], 0.0f, 1.0f), 3 * echo) * tailGain)
                    : 1;
            raw[b] = gN * gE;
        }
        for (size_t b = 0; b < 513; ++b)
        {
            // Gains are smoothed across bins with a 1-2-1 kernel, where the edge bins weight
            // themselves 3 to 1, and then over time.
            const float x = b == 0     ? (3 * raw[0] + raw[1]) / 4
                            : b == 512 ? (raw[511] + 3 * raw[512]) / 4
                                       : (raw[b - 1] + 2 * raw[b] + raw[b + 1]) / 4;
            gain[b] += (x - gain[b]) * (x > gain[b] ? gUp : gDown);
        }
        for (int c = 0; c < nch; ++c)
        {
            std::fill(data.begin(), data.end(), 0.0f);
            for (size_t i = 0; i < 1024; ++i)
                data[i] = hist[(size_t)c][i] * window[i];
            fft.performRealOnlyForwardTransform(data.data(), false);
            for (size_t b = 0; b < 513; ++b)
                data[2 * b] *= gain[b], data[2 * b + 1] *= gain[b];
            fft.performRealOnlyInverseTransform(data.data());
            // Synthesis window: Hann squared, summed at a quarter-window hop, gives 1.5, hence the
            // factor 2/3.
            for (size_t i = 0; i < 1024; ++i)
                ola[(size_t)c][(size_t)((writePos + (long long)i) & 4095)] +=
                    data[i] * window[i] * (2.0f / 3.0f);
        }
        writePos += 256;
    }

    void post(std::vector<std::vector<float>>& block, const Settings& s)
    {
        const float c = s.clarity * 0.01f, d = s.deess * 0.01f, p = s.punch * 0.01f;
        const double pi2 = 2 * juce::MathConstants<double>::pi;
        // The clarity EQ is a high-pass at 60 Hz plus 45 Hz at full clarity, -6 dB at 300 Hz, +4.5
        // dB at 3.5 kHz and a +3.5 dB shelf at 11 kHz. Below 0.1% it is neither designed nor run.
        if (c > 0.001f)
        {
            const double cd = c;
            for (int ch = 0; ch < nch; ++ch)
            {
                auto& q = eq[(size_t)ch];
                const double w = pi2 * (60 + 45 * cd) / fs, cw = std::cos(w), al = std::sin(w) / 1.42;
                q[0].design((1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + al, -2 * cw, 1 - al);
                designPeak(q[1], pi2 * 300 / fs, 2.2, -6 * cd);
                designPeak(q[2], pi2 * 3500 / fs, 1.8, 4.5 * cd);
                designShelf(q[3], pi2 * 11000 / fs, 1.42, std::pow(10.0, 3.5 * cd / 40));
            }
        }
        const float target = s.outDb > -100 ? std::pow(10.0f, 0.05f * s.outDb) : 0.0f;
        // The first block takes the trim at once. A later change ramps linearly over 30 ms (1440
        // samples at 48 kHz), and the last step lands exactly on the target.
        if (!started)
            trim = trimTarget = target, started = true;
        else if (!compat::exactlyEqual(target, trimTarget))
        {
            trimTarget = target;
            steps = (int)std::floor(0.03 * fs);
            step = (trimTarget - trim) / (float)steps;
        }
        const int n = (int)block[0].size();
        for (int start = 0; start < n; start += 32)
        {
            const int len = std::min(32, n - start);
            double sumFull = 0, sumBand = 0;
            for (int i = start; i < start + len; ++i)
            {
                const float m =
                    nch >= 2 ? 0.5f * (block[0][(size_t)i] + block[1][(size_t)i]) : block[0][(size_t)i];
                const float e = (float)detector.run(m);
                sumFull += (double)m * m, sumBand += (double)e * e;
            }
            const double dt = len / fs, rf = std::sqrt(sumFull / len) + 1e-9,
                         rb = std::sqrt(sumBand / len) + 1e-9;
            // Band level attacks in 2 ms and releases in 60 ms; broadband level does so in 50 ms
            // and 400 ms.
            bandEnv += (rb - bandEnv) * (1 - std::exp(-dt / (bandEnv < rb ? 0.002 : 0.06)));
            fullEnv += (rf - fullEnv) * (1 - std::exp(-dt / (fullEnv < rf ? 0.05 : 0.4)));
            double t = 0;
            if (d > 0.001f)
            {
                const double bandDb = std::max(-90.0f, 20 * std::log10((float)bandEnv));
                const double fullDb = std::max(-90.0f, 20 * std::log10((float)fullEnv)) - 2;
                const double x = (bandDb - fullDb) * 1.6 * d;
                // Example: d = 1, band -20 dB and full -30 dB give (-20 + 32) × 1.6 = 19.2, which
                // is capped at 14 dB.
                t = x < 0 ? 0 : std::min(14.0 * d, x);
            }
            deEssDb += (t - deEssDb) * 0.5;
            deEss = (float)deEssDb;
            // Both channels' 5.5 kHz shelves take the same cut, and they are flat at 0 dB.
            for (auto& shelf : shelves)
                designShelf(shelf, pi2 * 5500 / fs, 1.6, std::pow(10.0, -deEssDb / 40));

            compEnv += (rf - compEnv) * (1 - std::exp(-dt / (rf > compEnv ? 0.008 : 0.15)));
            double gr = 0;
            const float L = 20 * std::log10((float)compEnv);
            if (p > 0.001f && L > -26)
                gr = ((double)L + 26) * (1 - 1 / (1 + 3 * (double)p));
            compDb += (gr - compDb) * 0.35;
            comp = (float)compDb;

            levelEnv += (rf - levelEnv) * (1 - std::exp(-dt / (rf > levelEnv ? 0.4 : 1.2)));
            const float LL = 20 * std::log10((float)levelEnv);
            // The leveler steers toward -20 dB, by at most 10 dB either way, and holds still below
            // -45 dB; when it is off, its gain returns to 0 dB over 0.3 s.
            if (s.leveler && LL > -45)
                levelDb += (std::clamp(-20 - LL, -10.0f, 10.0f) - levelDb) * (1 - std::exp(-dt / 1.5));
            else if (!s.leveler)
                levelDb -= levelDb * (1 - std::exp(-dt / 0.3));
            lev = (float)levelDb;

            // Adds 5p dB of make-up to the reduction and leveler gains.
            const float G = std::pow(10.0f, -(float)compDb / 20) * std::pow(10.0f, 5 * (float)p / 20) *
                            std::pow(10.0f, 0.05f * (float)levelDb);
            for (int i = start; i < start + len; ++i)
            {
                if (steps > 0)
                    trim = --steps == 0 ? trimTarget : trim + step;
                for (int ch = 0; ch < nch; ++ch)
                {
                    double x = block[(size_t)ch][(size_t)i];
                    if (c > 0.001f)
                        for (auto& q : eq[(size_t)ch])
                            x = (float)q.run(x);
                    // tanh soft-clips into (-1, 1).
                    block[(size_t)ch][(size_t)i] = std::tanh((float)shelves[(size_t)ch].run(x) * (trim * G));
                }
            }
        }
    }

    double fs;
    int nch;
    juce::dsp::FFT fft{10};
    std::array<float, 1024> window{};
    std::array<std::array<float, 1024>, 2> hist{};
    std::array<std::array<float, 256>, 2> hop{};
    std::array<std::array<float, 4096>, 2> ola{};
    std::array<float, 513> floor{}, peak{}, gain{};
    // writePos leads readPos by one hop.
    long long readPos = 0, writePos = 256;
    int fill = 0;
    float env = 1e-4f, noiseRise, peakDecay, gUp, gDown, eUp, eDown;

    std::array<std::array<Section, 4>, 2> eq{};
    std::array<Section, 2> shelves{};
    Section detector;
    double bandEnv = 1e-5, fullEnv = 1e-4, deEssDb = 0, compEnv = 1e-5, compDb = 0, levelEnv = 1e-4,
           levelDb = 0;
    float trim = 0, trimTarget = 0, step = 0;
    int steps = 0;
    bool started = false;
};
} // namespace reference

#pragma once

#include <vector>

// Gain per bin that takes stationary noise of known mean power out of a speech spectrum: the
// log-spectral-amplitude estimator on a decision-directed a-priori SNR, weighted towards a floor
// gain where speech is unlikely and smoothed over time there, so that lone noise peaks stay at the
// floor instead of ringing as musical noise.
class SuppressionGain
{
public:
    void prepare(int numBins, double binHz);
    void reset() noexcept;

    // gain[b] for one frame, from its power and the noise power per bin. amount 0..1 scales the gain
    // in dB; at 0 every gain is exactly 1.
    void compute(const float* power, const float* noise, float amount, float* gain) noexcept;

private:
    void smoothPowers(const float* power, const float* noise) noexcept;
    void estimateSpeech() noexcept;
    void averageZeta() noexcept;
    void weighByPresence(float amount, float* gain) noexcept;

    int bins = 0;
    int globalHalfWidth = 1;
    std::vector<float> noiseSmoothed;
    std::vector<float> gamma;
    std::vector<float> gammaSmoothed;
    std::vector<float> powerSmoothed;
    std::vector<float> xi;
    std::vector<float> v;
    std::vector<float> speechLog2;
    std::vector<float> gainLog2;
    std::vector<float> previousSpeech;
    std::vector<float> zeta;
    std::vector<float> zetaLocal;
    std::vector<float> zetaGlobal;
    std::vector<float> inverseGlobalCount;
    std::vector<double> zetaSums;
    bool first = true;
};

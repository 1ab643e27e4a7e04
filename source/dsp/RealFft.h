#pragma once

#include <fftw3.h>

// Real-input FFT of a fixed power-of-two size on FFTW plans made at construction. Out-of-place plans
// on buffers of its own: executing them neither allocates nor locks, which the framework's in-place
// plans do not promise. Spectra are interleaved (re, im) for bins 0..size/2.
class RealFft
{
public:
    explicit RealFft(int order);
    ~RealFft();

    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int getSize() const noexcept { return size; }

    // time[size] -> spectrum[size + 2]; the two may be the same array.
    void forward(const float* time, float* spectrum) noexcept;
    // spectrum[size + 2] -> time[size], scaled by 1/size so that inverse(forward(x)) == x.
    void inverse(const float* spectrum, float* time) noexcept;

private:
    int size;
    float* timeBuffer;
    fftwf_complex* spectrumBuffer;
    fftwf_plan forwardPlan;
    fftwf_plan inversePlan;
};

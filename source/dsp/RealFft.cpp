#include "dsp/RealFft.h"

#include <algorithm>
#include <cstring>

namespace
{
// FFTW's planner is shared by every plan in the process, the framework's included, and hosts
// create instances on several threads at once: make it thread-safe before the first plan.
void makePlannerThreadSafe()
{
    static const bool done = []
    {
        fftwf_make_planner_thread_safe();
        return true;
    }();
    (void)done;
}
} // namespace

RealFft::RealFft(int order) : size(1 << order)
{
    makePlannerThreadSafe();
    timeBuffer = fftwf_alloc_real((size_t)size);
    spectrumBuffer = fftwf_alloc_complex((size_t)size / 2 + 1);
    forwardPlan = fftwf_plan_dft_r2c_1d(size, timeBuffer, spectrumBuffer, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(size, spectrumBuffer, timeBuffer, FFTW_ESTIMATE);
}

RealFft::~RealFft()
{
    fftwf_destroy_plan(inversePlan);
    fftwf_destroy_plan(forwardPlan);
    fftwf_free(spectrumBuffer);
    fftwf_free(timeBuffer);
}

void RealFft::forward(const float* time, float* spectrum) noexcept
{
    std::memcpy(timeBuffer, time, sizeof(float) * (size_t)size);
    fftwf_execute(forwardPlan);
    std::memcpy(spectrum, spectrumBuffer, sizeof(fftwf_complex) * ((size_t)size / 2 + 1));
}

void RealFft::inverse(const float* spectrum, float* time) noexcept
{
    std::memcpy(spectrumBuffer, spectrum, sizeof(fftwf_complex) * ((size_t)size / 2 + 1));
    fftwf_execute(inversePlan);
    const float scale = 1.0f / (float)size;
    std::transform(timeBuffer, timeBuffer + size, time, [scale](float x) { return x * scale; });
}

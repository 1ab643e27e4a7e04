#include "dsp/PhasePath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::size_t leastMeasurements = 12; // in a window, for a fit
constexpr double widening = 1.5;              // of a window with fewer
constexpr double wanderRatio = 1.5;           // of the line's RMS distance to the path's

// The quadratic fitted at `at` to the measurements from `first` to `last`, as residuals around the
// line, weighted within `halfWidth`; a straight line or their mean where they do not determine it.
double fitAt(const std::vector<double>& frames, const std::vector<double>& residuals, std::size_t first,
             std::size_t last, double at, double halfWidth)
{
    double m[5] = {}; // the weights' moments
    double r[3] = {}; // and the residuals'
    for (std::size_t j = first; j < last; ++j)
    {
        const double u = (frames[j] - at) / halfWidth;
        const double closeness = 1.0 - std::abs(u * u * u);
        double term = closeness * closeness * closeness;
        for (int power = 0; power < 5; ++power)
        {
            m[power] += term;
            if (power < 3)
                r[power] += term * residuals[j];
            term *= u;
        }
    }
    constexpr double tiny = 1.0e-12;
    const double quadratic = m[0] * (m[2] * m[4] - m[3] * m[3]) - m[1] * (m[1] * m[4] - m[3] * m[2]) +
                             m[2] * (m[1] * m[3] - m[2] * m[2]);
    if (std::abs(quadratic) > tiny)
        return (r[0] * (m[2] * m[4] - m[3] * m[3]) - m[1] * (r[1] * m[4] - m[3] * r[2]) +
                m[2] * (r[1] * m[3] - m[2] * r[2])) /
               quadratic;
    const double straight = m[0] * m[2] - m[1] * m[1];
    if (std::abs(straight) > tiny)
        return (r[0] * m[2] - m[1] * r[1]) / straight;
    return m[0] > tiny ? r[0] / m[0] : 0.0;
}

// The fit at `frame`, over the measurements within `halfWidth` frames, or as many more as it takes
// to hold enough of them.
double fitAround(const std::vector<double>& at, const std::vector<double>& residuals, double frame,
                 double halfWidth)
{
    double width = halfWidth;
    for (;;)
    {
        const auto first = (std::size_t)(std::lower_bound(at.begin(), at.end(), frame - width) - at.begin());
        const auto last = (std::size_t)(std::upper_bound(at.begin(), at.end(), frame + width) - at.begin());
        if (last - first >= leastMeasurements || (first == 0 && last == at.size()))
            return fitAt(at, residuals, first, last, frame, width);
        width *= widening;
    }
}
} // namespace

std::vector<double> fitPhasePath(const std::vector<PhaseMeasurement>& measured, std::size_t frames,
                                 double pointsPerFrame, double halfWidth)
{
    std::vector<double> path(frames);
    for (std::size_t k = 0; k < frames; ++k)
        path[k] = pointsPerFrame * (double)k;
    if (measured.size() < leastMeasurements || frames < 2)
        return path;
    std::vector<double> at;
    std::vector<double> residuals;
    for (const auto& m : measured)
    {
        at.push_back(m.frame);
        residuals.push_back(m.phase - pointsPerFrame * m.frame);
    }
    // Fitted from the first frame measured to the last, then carried on straight either side.
    const auto first = std::min((std::size_t)std::ceil(at.front()), frames - 1);
    const auto last = std::max(std::min((std::size_t)at.back(), frames - 1), first);
    for (std::size_t k = first; k <= last; ++k)
        path[k] += fitAround(at, residuals, (double)k, halfWidth);
    const double slopeAtFirst = last > first ? path[first + 1] - path[first] : pointsPerFrame;
    const double slopeAtLast = last > first ? path[last] - path[last - 1] : pointsPerFrame;
    for (std::size_t k = 0; k < first; ++k)
        path[k] = path[first] - slopeAtFirst * (double)(first - k);
    for (std::size_t k = last + 1; k < frames; ++k)
        path[k] = path[last] + slopeAtLast * (double)(k - last);
    return path;
}

bool wandersFromLine(const std::vector<PhaseMeasurement>& measured, const std::vector<double>& path,
                     double tolerance)
{
    const std::size_t n = measured.size();
    if (n < leastMeasurements)
        return false;
    // The least-squares line, around the first measurement for precision.
    const PhaseMeasurement origin = measured.front();
    double meanFrame = 0.0;
    double meanPhase = 0.0;
    for (const auto& m : measured)
    {
        meanFrame += (m.frame - origin.frame) / (double)n;
        meanPhase += (m.phase - origin.phase) / (double)n;
    }
    double covariance = 0.0;
    double variance = 0.0;
    for (const auto& m : measured)
    {
        const double x = m.frame - origin.frame - meanFrame;
        covariance += x * (m.phase - origin.phase - meanPhase);
        variance += x * x;
    }
    const double slope = variance > 0.0 ? covariance / variance : 0.0;
    double fromLine = 0.0;
    double fromPath = 0.0;
    for (const auto& m : measured)
    {
        const double line = meanPhase + slope * (m.frame - origin.frame - meanFrame);
        fromLine += std::pow(m.phase - origin.phase - line, 2.0);
        fromPath += std::pow(m.phase - path[std::min((std::size_t)m.frame, path.size() - 1)], 2.0);
    }
    return fromLine > wanderRatio * wanderRatio * fromPath && fromLine > tolerance * tolerance * (double)n;
}

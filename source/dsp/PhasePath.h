#pragma once

#include <cstddef>
#include <vector>

// The phase of mains hum as one pause measured it: at which frame's start, and the unwrapped phase
// there, in points of the learnt period.
struct PhaseMeasurement
{
    double frame = 0.0;
    double phase = 0.0;
};

// The hum's phase at the start of each of `frames` frames, for hum whose frequency wanders: a local
// quadratic fit, tricube-weighted, to the measurements (in frame order) within `halfWidth` frames
// (wider where fewer pauses measured it), carried on straight before the first and after the last.
// With too few measurements, the line of `pointsPerFrame`.
std::vector<double> fitPhasePath(const std::vector<PhaseMeasurement>& measured, std::size_t frames,
                                 double pointsPerFrame, double halfWidth);

// Whether the measurements stray from their best straight line by clearly more than from `path`,
// and by more than `tolerance` points (RMS): the hum's frequency wandered.
bool wandersFromLine(const std::vector<PhaseMeasurement>& measured, const std::vector<double>& path,
                     double tolerance);

#pragma once

#include "render/Render.h"

#include <deque>
#include <functional>
#include <vector>

// Renders every job on `workers` threads, each with its own processor (made here, on the calling
// thread). Results come back in the jobs' order; `finished` is called from the worker as each
// file completes.
std::vector<FileReport> renderAll(const std::vector<RenderJob>& jobs, const RenderOptions& options,
                                  const juce::MemoryBlock& settings, int workers,
                                  std::deque<FileProgress>& progress, const std::atomic<bool>& cancel,
                                  const std::function<void(const FileReport&)>& finished);

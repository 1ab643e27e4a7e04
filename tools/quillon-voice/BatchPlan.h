#pragma once

#include "Options.h"
#include "Render.h"

#include <vector>

// The jobs of a batch: each input with its output. Every input of the whole list is checked for
// outputs that two inputs would both write, then only those of --shard are kept. Throws UsageError
// for a batch that cannot be written as asked, and Failure for an output folder that cannot be made.
std::vector<RenderJob> planJobs(const Options& options);

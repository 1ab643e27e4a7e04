#pragma once

#include "render/Render.h"

#include <optional>

// With --skip-existing every output gets a record beside it, ".<name>.fingerprint": the input it was
// made from (size and modification time), the run's key, the output's own size, modification time
// and header, and the run's report of it. The record is written before the output is renamed into
// place, so an output is never taken as complete without one, and a record never vouches for a
// file it did not see.

// What makes an output: the settings block, the options that shape the file, the version.
juce::String runKey(const juce::MemoryBlock& settings, const RenderOptions& options,
                    const juce::String& version);

juce::File recordFor(const juce::File& output);

// The report of the run that made `job`'s output, when that output is complete: made from this
// input as it is now with this run's key, unchanged since, its header agreeing with the input's
// length, and no temporary of it written to since. None otherwise.
std::optional<juce::var> completedReport(const RenderJob& job, const juce::String& key);

// Whether a --skip-existing run may replace what is at `job`'s output: a file that such a run made
// from this input, or the one it was replacing when it stopped. Anyone else's file is not its to
// replace.
bool mayReplace(const RenderJob& job);

// Records `written`, the finished temporary that is about to become `job`'s output. Throws Failure.
void writeRecord(const RenderJob& job, const juce::File& written, const juce::String& key,
                 const juce::var& report);

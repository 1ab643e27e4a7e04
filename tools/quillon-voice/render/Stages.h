#pragma once

#include "render/Render.h"

#include "audio/AudioInput.h"
#include "audio/AudioOutput.h"
#include "audio/OutputFile.h"
#include "audio/ScratchAudio.h"
#include "delivery/Finishing.h"
#include "files/AtomicOutput.h"
#include "reports/Analysis.h"
#include "reports/Spectrogram.h"

#include <memory>
#include <optional>

// The stages of one file's render, in order: plan, read and clean, deliver, write, record. Each
// takes what the earlier ones made and fills in the file's report as it goes. All throw Failure.

// Plan: what the render will make of its input, decided before any audio is read.
struct RenderPlan
{
    bool replace = false;         // an existing output may be replaced
    bool analyzeOnly = false;     // --analyze: measured, nothing written
    bool delivering = false;      // a second pass sets the level for a target, or checks a lossy output
    bool checkingDecoded = false; // a lossy output without a target: lowered where it would clip
    bool direct = false;          // the chain's output is written as it is
    bool drawing = false;         // a before/after picture
    double inputRate = 0.0;
    std::optional<float> denoise; // the noise remover's amount: the input is read once to learn its noise
    juce::File scratchFolder;     // for audio kept between passes
    OutputPlan output;            // none with --analyze
    Tags tags;
};

// Whether the job is to be rendered (whether it may replace its output), after the checks that
// need no audio; none when --skip-existing finds its output complete, which the report then tells.
std::optional<bool> admit(const RenderJob& job, const RenderOptions& options, FileProgress& progress,
                          FileReport& report);

RenderPlan planRender(const RenderJob& job, const RenderOptions& options, const AudioInput& input,
                      bool replace, FileReport& report, FileProgress& progress);

// Where the chain's output goes: the file as it is, scratch audio for a second pass, or the
// finishing stages for another rate.
struct ChainOutput
{
    std::unique_ptr<OutputFile> output;
    std::unique_ptr<ScratchAudio> scratch;
    std::unique_ptr<LoudnessMeter> writtenMeter;
    std::unique_ptr<Finishing> finishing;

    ChainOutput(const RenderJob& job, const RenderPlan& plan, int channels, double rate);
    // The kept part of a processed block: `keep` frames from `skip`.
    void take(juce::AudioBuffer<float>& block, int skip, int keep, Analysis& analysis);
};

// Read and clean: the whole input through the processor into `chain` (nothing with --analyze),
// both measured by `analysis`. Returns the input's length in frames.
juce::int64 readAndClean(QuillonVoiceProcessor& processor, AudioInput& input, const RenderPlan& plan,
                         ChainOutput& chain, Analysis& analysis, FileProgress& progress,
                         const std::atomic<bool>& cancel, FileReport& report);

// Deliver: the audio completed into its output file, at its target's level when there is one.
// Sets the report's levels after processing, as the written file holds them.
struct Delivered
{
    std::unique_ptr<OutputFile> output;           // none with --analyze
    std::unique_ptr<Spectrogram> writtenSpectrum; // of the written file, for a picture, when it differs
};

Delivered deliver(ChainOutput& chain, const RenderJob& job, const RenderOptions& options,
                  const RenderPlan& plan, const Analysis& analysis, juce::int64 length,
                  FileProgress& progress, const std::atomic<bool>& cancel, FileReport& report);

// Write: the before/after picture, into its temporary; none when not asked for.
std::unique_ptr<AtomicOutput> writePicture(const RenderJob& job, const RenderOptions& options,
                                           const RenderPlan& plan, const Analysis& analysis,
                                           const Delivered& delivered, const FileReport& report);

// Record: the output's record for --skip-existing, then the outputs put in place.
void recordAndCommit(const RenderJob& job, const RenderOptions& options, const RenderPlan& plan,
                     Delivered& delivered, AtomicOutput* picture, const FileReport& report);

// Throws the interruption as the file's failure once `cancel` is set.
void stopIfCancelled(const std::atomic<bool>& cancel, const juce::String& inputName);

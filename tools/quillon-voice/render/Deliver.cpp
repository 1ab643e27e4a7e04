#include "render/Stages.h"

#include "audio/RenderBlock.h"

#include <cmath>

namespace
{
constexpr int deliveryAttempts = 5;
constexpr double aimWithinLu = 0.2; // tighter than the target's tolerance, for the encoders' drift
constexpr double truePeakStepDb = 0.05;
constexpr double meterToleranceDb = 0.02; // how far true-peak meters' interpolators may differ
constexpr double headroomWorthTakingDb = 0.3;
constexpr double quietestDeliverable = -70.0;   // LUFS or dB RMS
constexpr double pauseMarginDb = 2.0;           // under the audiobook noise floor, for the encoders
constexpr double speechAboveThresholdDb = 12.0; // the expansion stays this far under the voice's RMS
constexpr double clipMarginDb = 0.1;            // under full scale, for a lossy file lowered not to clip

// The levels of a written file, decoded as a reader sees it; `name` is the output's own name.
Levels measureFile(const juce::File& file, const juce::String& name, Spectrogram* spectrum)
{
    AudioInput written(name, file);
    LoudnessMeter meter(written.channels(), written.sampleRate());
    juce::AudioBuffer<float> block(written.channels(), renderBlockSize);
    while (const int n = readFully(written, block, renderBlockSize))
    {
        meter.add(block, 0, n);
        if (spectrum != nullptr)
            spectrum->add(block, 0, n);
    }
    if (spectrum != nullptr)
        spectrum->finish();
    return meter.result();
}

// The gain and limiter ceiling that reach a target, aimed again after each pass from what the
// written file measured: encoders add peaks of their own and limiting takes a little loudness.
class DeliveryAim
{
public:
    DeliveryAim(const DeliveryTarget& deliveryTarget, int channels, const Levels& processedLevels)
        : target(deliveryTarget), processed(processedLevels), goal(target.loudnessFor(channels)),
          limiterCeiling(target.ceilingDbtp)
    {
        const double level = levelFor(target, processed);
        // Below BS.1770's absolute gate there is nothing to deliver: silence, or hiss that a gain
        // would only make loud.
        measurable = level > quietestDeliverable;
        gainDb = measurable ? goal - level : 0.0;
        holdCap();
    }

    bool isMeasurable() const { return measurable; }
    Finishing::Settings settings() const
    {
        return {gainDb, limiterCeiling, target.maxLimitingDb, expansion()};
    }
    double gain() const { return gainDb; }

    // Whether the written file is as close as it gets; if not, aims again. Sets the shortfall.
    bool settled(const Levels& written, int attempt, DeliveryResult& result)
    {
        const double over = written.truePeakDb + meterToleranceDb - target.ceilingDbtp;
        const double off = goal - levelFor(target, written);
        const bool levelSettled =
            !measurable || !std::isfinite(off) || std::abs(off) <= aimWithinLu || (capped && off > 0.0);
        // At the cap, headroom that the encoder no longer needs is taken back as level.
        const bool headroomLeft =
            capped && over < -headroomWorthTakingDb && limiterCeiling < target.ceilingDbtp;
        result.shortfallDb = capped && off > 0.0 ? off : 0.0;
        const bool pausesSettled = !pausesTooLoud(written);
        if (attempt == deliveryAttempts || (over <= 0.0 && levelSettled && !headroomLeft && pausesSettled))
            return true;
        if (!pausesSettled)
            lowerPauses(written);
        if (over > 0.0)
            limiterCeiling -= over + truePeakStepDb;
        else if (headroomLeft)
            limiterCeiling = std::min(target.ceilingDbtp, limiterCeiling - over - truePeakStepDb);
        if (!levelSettled)
            gainDb += off;
        holdCap();
        return false;
    }

private:
    // An audiobook's room tone over its limit (with a margin): the pauses are to be lowered.
    bool pausesTooLoud(const Levels& written) const
    {
        return target.audiobook && std::isfinite(written.noiseFloorDb) &&
               written.noiseFloorDb > audiobookNoiseFloorDb - pauseMarginDb;
    }

    // Deepens the cut of the pauses by what the written file's room tone still has too much.
    void lowerPauses(const Levels& written)
    {
        if (pauseCutDb <= 0.0)
            roomToneDb = written.noiseFloorDb - gainDb; // as the processed audio has it
        pauseCutDb += written.noiseFloorDb - (audiobookNoiseFloorDb - pauseMarginDb);
    }

    // A gentle expansion that takes the room tone down by pauseCutDb: its threshold above the room
    // tone, but well under the voice, with the ratio that makes up for a threshold kept low.
    std::optional<PauseExpander::Settings> expansion() const
    {
        if (pauseCutDb <= 0.0)
            return std::nullopt;
        const double roomTone = roomToneDb + gainDb;
        const double threshold =
            std::min(roomTone + pauseCutDb, processed.rmsDb + gainDb - speechAboveThresholdDb);
        const double ratio = 1.0 + pauseCutDb / std::max(threshold - roomTone, 1.0);
        return PauseExpander::Settings{threshold, ratio, pauseCutDb + pauseMarginDb};
    }

    // Keeps the limiting within its cap: past it, the level gives way, never the ceiling.
    void holdCap()
    {
        const double needed =
            processed.truePeakDb + gainDb - (limiterCeiling - TruePeakLimiter::safetyMarginDb);
        capped = std::isfinite(needed) && needed > target.maxLimitingDb;
        if (capped)
            gainDb -= needed - target.maxLimitingDb;
    }

    const DeliveryTarget& target;
    const Levels processed;
    const double goal;
    bool measurable = false;
    double gainDb = 0.0;
    double limiterCeiling;
    bool capped = false;
    double roomToneDb = 0.0; // the processed audio's, once the pauses are to be lowered
    double pauseCutDb = 0.0;
};

// One pass of the processed audio through the gain, the expansion and the limiter into a new output,
// staged whole so that what goes out (even to standard output) is what is checked. Sets the
// result's deepest limiting and expansion.
void secondPass(ChainOutput& chain, const RenderJob& job, const RenderPlan& plan,
                const Finishing::Settings& settings, juce::int64 length, FileProgress& progress,
                const std::atomic<bool>& cancel, std::unique_ptr<OutputFile>& output, DeliveryResult& result)
{
    const int channels = plan.output.channels;
    output = std::make_unique<OutputFile>(job.output, plan.output, plan.tags, OutputFile::Stdout::staged);
    Finishing pass(channels, plan.inputRate, plan.output.rate, settings, *output, nullptr);
    juce::AudioBuffer<float> block(channels, renderBlockSize);
    chain.scratch->rewind();
    const juce::int64 firstPasses = workOf(length, plan.denoise.has_value(), false);
    juce::int64 passed = 0;
    while (const int n = chain.scratch->read(block, renderBlockSize))
    {
        stopIfCancelled(cancel, job.inputName);
        pass.push(block, n);
        passed += n;
        progress.done = firstPasses + std::min(passed, length) / secondPassShare;
    }
    pass.finish();
    output->close();
    result.limitingDb = std::max(0.0, pass.limitingDb());
    result.expansionDb = pass.expansionDb();
}

// The output's length in frames, at its own rate.
juce::int64 outputLengthOf(const RenderPlan& plan, juce::int64 length)
{
    return (juce::int64)std::llround((double)length * plan.output.rate / plan.inputRate);
}

// A second pass into a new output, then the written file measured as a reader decodes it (and its
// spectrum kept, for a picture) into the report's levels after processing.
void passAndMeasure(ChainOutput& chain, const RenderJob& job, const RenderPlan& plan,
                    const Finishing::Settings& settings, juce::int64 length, FileProgress& progress,
                    const std::atomic<bool>& cancel, Delivered& delivered, DeliveryResult& result,
                    FileReport& report)
{
    secondPass(chain, job, plan, settings, length, progress, cancel, delivered.output, result);
    if (plan.drawing)
        delivered.writtenSpectrum =
            std::make_unique<Spectrogram>(outputLengthOf(plan, length), plan.output.rate);
    report.after =
        measureFile(delivered.output->writtenFile(), report.output, delivered.writtenSpectrum.get());
}

// The delivery at a target: passes until the written file (decoded, for lossy formats) meets it,
// or gets as close as it can.
Delivered deliverToTarget(ChainOutput& chain, const RenderJob& job, const DeliveryTarget& target,
                          const RenderPlan& plan, const Analysis& analysis, juce::int64 length,
                          FileProgress& progress, const std::atomic<bool>& cancel, FileReport& report)
{
    const int channels = plan.output.channels;
    DeliveryAim aim(target, channels, analysis.after());
    DeliveryResult result;
    result.target = target.name;
    if (!aim.isMeasurable())
        result.note = "the processed audio is silent, too quiet (under " +
                      juce::String(quietestDeliverable, 0) +
                      " dB) or shorter than 0.4 s: its level cannot be set, so it is left as it is";
    Delivered delivered;
    for (int attempt = 1;; ++attempt)
    {
        result.gainDb = aim.gain();
        passAndMeasure(chain, job, plan, aim.settings(), length, progress, cancel, delivered, result, report);
        if (aim.settled(report.after, attempt, result))
            break;
    }
    const DeliveryPasses passes{result.limitingDb >= target.maxLimitingDb - 0.01, plan.output.format->lossy};
    result.checks = checkTarget(target, channels, report.after, passes);
    report.delivery = result;
    progress.done = progress.total.load();
    return delivered;
}

// A lossy output without a target: the processed audio encoded as it is, then decoded and measured;
// where the decoded file would clip, encoded again, lower by its overshoot and a margin.
Delivered deliverUnclipped(ChainOutput& chain, const RenderJob& job, const RenderPlan& plan,
                           juce::int64 length, FileProgress& progress, const std::atomic<bool>& cancel,
                           FileReport& report)
{
    Finishing::Settings settings; // no gain, no limiter: the samples as the chain gave them
    DeliveryResult passResult;
    Delivered delivered;
    double firstPeakDb = 0.0;
    for (int attempt = 1;; ++attempt)
    {
        passAndMeasure(chain, job, plan, settings, length, progress, cancel, delivered, passResult, report);
        if (attempt == 1)
            firstPeakDb = report.after.peakDb;
        if (!(report.after.peakDb > 0.0) || attempt == deliveryAttempts)
            break;
        settings.gainDb -= report.after.peakDb + clipMarginDb;
    }
    if (settings.gainDb < 0.0)
        report.notes.add(juce::String("decoded, the ") + plan.output.format->name + " peaked at +" +
                         juce::String(firstPeakDb, 2) + " dBFS and would clip: it was encoded again " +
                         juce::String(-settings.gainDb, 2) + " dB lower");
    progress.done = progress.total.load();
    return delivered;
}

// At another rate: the finishing stages have written the file and measured it as written.
Delivered finishAtRate(ChainOutput& chain, const RenderPlan& plan, juce::int64 length, FileReport& report)
{
    chain.finishing->finish();
    chain.output->close();
    report.after = chain.writtenMeter->result();
    Delivered delivered;
    if (plan.drawing && chain.output->writtenFile() != juce::File())
    {
        delivered.writtenSpectrum =
            std::make_unique<Spectrogram>(outputLengthOf(plan, length), plan.output.rate);
        measureFile(chain.output->writtenFile(), report.output, delivered.writtenSpectrum.get());
    }
    delivered.output = std::move(chain.output);
    return delivered;
}
} // namespace

Delivered deliver(ChainOutput& chain, const RenderJob& job, const RenderOptions& options,
                  const RenderPlan& plan, const Analysis& analysis, juce::int64 length,
                  FileProgress& progress, const std::atomic<bool>& cancel, FileReport& report)
{
    report.seconds = (double)length / plan.inputRate;
    report.before = analysis.before();
    Delivered delivered;
    if (plan.analyzeOnly)
    {
        report.after = report.before;
        progress.done = progress.total = std::max<juce::int64>(length, 1);
    }
    else if (plan.direct)
    {
        chain.output->close();
        report.after = analysis.after();
        delivered.output = std::move(chain.output);
    }
    else if (chain.finishing)
        delivered = finishAtRate(chain, plan, length, report);
    else if (plan.checkingDecoded)
        delivered = deliverUnclipped(chain, job, plan, length, progress, cancel, report);
    else
        delivered =
            deliverToTarget(chain, job, *options.delivery, plan, analysis, length, progress, cancel, report);
    if (delivered.output)
        report.notes.addArray(delivered.output->warnings());
    return delivered;
}

#include "render/Stages.h"

#include "files/Failure.h"
#include "render/OutputRecord.h"
#include "reports/Picture.h"
#include "reports/Report.h"

std::unique_ptr<AtomicOutput> writePicture(const RenderJob& job, const RenderOptions& options,
                                           const RenderPlan& plan, const Analysis& analysis,
                                           const Delivered& delivered, const FileReport& report)
{
    if (!plan.drawing)
        return nullptr;
    const Spectrogram* after =
        delivered.writtenSpectrum ? delivered.writtenSpectrum.get() : analysis.spectrumAfter();
    const auto image = drawBeforeAfter(*analysis.spectrumBefore(), plan.analyzeOnly ? nullptr : after,
                                       {job.input.getFileName(),
                                        plan.analyzeOnly ? juce::String("input") : options.settingsName,
                                        report.before, report.after});
    auto picture = std::make_unique<AtomicOutput>(job.picture);
    const bool written = juce::PNGImageFormat().writeImageToStream(image, *picture->takeStream());
    picture->check();
    if (!written)
        throw Failure("cannot write " + report.picture);
    return picture;
}

void recordAndCommit(const RenderJob& job, const RenderOptions& options, const RenderPlan& plan,
                     Delivered& delivered, AtomicOutput* picture, const FileReport& report)
{
    // The picture's target is checked again before the audio replaces anything, so that a picture
    // that cannot be placed does not leave the audio replaced by a failed run.
    if (picture != nullptr)
        AtomicOutput::checkFree(job.picture, options.force);
    if (auto& output = delivered.output)
    {
        const bool recording = options.skipExisting && job.output != juce::File();
        if (recording)
        {
            auto done = report;
            done.ok = true;
            writeRecord(job, output->writtenFile(), options.runKey, jsonFileReport(done));
        }
        try
        {
            output->commit(plan.replace);
        }
        catch (const Failure&)
        {
            // A record of a file that did not become the output must not make a stranger's file
            // (one that appeared meanwhile) ours to replace.
            if (recording && !plan.replace)
                recordFor(job.output).deleteFile();
            throw;
        }
    }
    if (picture != nullptr)
        picture->commit(options.force);
}

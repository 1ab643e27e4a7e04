#include "render/Render.h"
#include "render/Stages.h"

#include "files/Failure.h"
#include "files/LibraryMessages.h"

Renderer::Renderer(const juce::MemoryBlock& settings)
{
    processor->setStateInformation(settings.getData(), (int)settings.getSize());
    processor->setNonRealtime(true);
}

FileReport Renderer::render(const RenderJob& job, const RenderOptions& options, FileProgress& progress,
                            const std::atomic<bool>& cancel)
{
    FileReport report;
    report.input = job.inputName;
    report.output = job.toStandardOutput ? juce::String("-") : job.output.getFullPathName();
    if (job.picture != juce::File())
        report.picture = job.picture.getFullPathName();
    report.analyzed = options.analyzeOnly;
    report.notes = options.notes;
    progress.stage = 1;
    try
    {
        renderOrThrow(job, options, progress, cancel, report);
        report.ok = true;
    }
    catch (const Failure& failure)
    {
        report.error = failure.what();
    }
    catch (const std::exception& e)
    {
        report.error = job.inputName + ": " + e.what();
    }
    report.notes.addArray(libraryMessages::take());
    progress.stage = 2;
    return report;
}

void Renderer::renderOrThrow(const RenderJob& job, const RenderOptions& options, FileProgress& progress,
                             const std::atomic<bool>& cancel, FileReport& report)
{
    const auto replace = admit(job, options, progress, report);
    if (!replace)
        return;
    AudioInput input(job.inputName, job.input);
    const auto plan = planRender(job, options, input, *replace, report, progress);
    Analysis analysis(input.channels(), plan.inputRate, input.length(), plan.drawing, options.analysisThread);
    ChainOutput chain(job, plan, input.channels(), plan.inputRate);
    const auto length = readAndClean(*processor, input, plan, chain, analysis, progress, cancel, report);
    auto delivered = deliver(chain, job, options, plan, analysis, length, progress, cancel, report);
    const auto picture = writePicture(job, options, plan, analysis, delivered, report);
    recordAndCommit(job, options, plan, delivered, picture.get(), report);
}

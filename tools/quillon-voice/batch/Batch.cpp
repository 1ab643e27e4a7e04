/*
 * Runs every render job across a pool of threads, the calling thread being one of them, each with
 * its own Renderer. Workers take job indices from one shared atomic counter, so each job is
 * rendered once and its report lands in its own slot in job order.
 */
#include "batch/Batch.h"

#include <thread>

std::vector<FileReport> renderAll(const std::vector<RenderJob>& jobs, const RenderOptions& options,
                                  const juce::MemoryBlock& settings, int workers,
                                  std::deque<FileProgress>& progress, const std::atomic<bool>& cancel,
                                  const std::function<void(const FileReport&)>& finished)
{
    // Cores left over when there are fewer files than jobs measure beside the processing.
    RenderOptions renderOptions = options;
    renderOptions.analysisThread = workers > (int)jobs.size();
    // Clamped to 1 through the job count: 3 jobs with 8 workers give 3 threads, and analysisThread
    // was set above; no jobs still make one worker, which finds nothing to do.
    workers = juce::jlimit(1, std::max(1, (int)jobs.size()), workers);
    std::vector<std::unique_ptr<Renderer>> renderers;
    renderers.reserve((size_t)workers);
    for (int w = 0; w < workers; ++w)
        renderers.push_back(std::make_unique<Renderer>(settings));

    std::vector<FileReport> reports(jobs.size());
    std::atomic<size_t> next{0};
    auto work = [&](Renderer& renderer)
    {
        for (size_t i = next++; i < jobs.size(); i = next++)
        {
            reports[i] = renderer.render(jobs[i], renderOptions, progress[i], cancel);
            // Workers call this as they finish, so it may run on several threads at once.
            finished(reports[i]);
        }
    };

    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(work, std::ref(*renderers[(size_t)w]));
    work(*renderers[0]);
    for (auto& thread : threads)
        thread.join();
    return reports;
}

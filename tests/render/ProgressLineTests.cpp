#include "reports/ProgressLine.h"

#include <gtest/gtest.h>

namespace
{
void set(FileProgress& file, int stage, juce::int64 done, juce::int64 total, double rate = 1000.0)
{
    file.stage = stage;
    file.done = done;
    file.total = total;
    file.sampleRate = rate;
}

int filledOf(const juce::String& line)
{
    return line.length() - line.removeCharacters(juce::CharPointer_UTF8("\xe2\x96\x88")).length();
}
} // namespace

// A batch whose second file's length is learnt only when it starts: the bar never goes back, the
// first file's end is not shown as the whole batch's, and the time left shows from the first step.
TEST(ProgressLine, OnlyGoesForwardAndShowsTheTimeLeftEarly)
{
    std::deque<FileProgress> files(2);
    ProgressLine progress({"a.wav", "b.wav"});
    struct Step
    {
        int stageA;
        juce::int64 doneA;
        int stageB;
        juce::int64 doneB, totalB;
    };
    const Step steps[] = {{1, 1000, 0, 0, 0},      {1, 9000, 0, 0, 0},         {2, 10000, 0, 0, 0},
                          {2, 10000, 1, 0, 30000}, {2, 10000, 1, 6000, 30000}, {2, 10000, 1, 29000, 30000}};
    int lastFilled = 0;
    double elapsed = 0.0;
    for (const auto& step : steps)
    {
        elapsed += 1.0;
        set(files[0], step.stageA, step.doneA, 10000);
        set(files[1], step.stageB, step.doneB, step.totalB, step.stageB == 0 ? 0.0 : 1000.0);
        const auto line = progress.next(files, elapsed, 200);
        SCOPED_TRACE(line);
        EXPECT_GE(filledOf(line), lastFilled);
        EXPECT_LT(filledOf(line), 20) << "files remain";
        EXPECT_TRUE(line.contains("ETA "));
        lastFilled = filledOf(line);
    }
}

// A pipe of unknown length: the audio time read, no bar and no time left.
TEST(ProgressLine, UnknownLengthShowsTheAudioTimeRead)
{
    std::deque<FileProgress> files(1);
    ProgressLine progress({"-"});
    set(files[0], 1, 95000, 0);
    const auto line = progress.next(files, 2.0, 200);
    EXPECT_TRUE(line.contains("- 1:35 read")) << line;
    EXPECT_FALSE(line.contains("ETA")) << line;
    EXPECT_EQ(filledOf(line), 0) << line;
}

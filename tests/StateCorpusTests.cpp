#include "fuzz/StateFuzzBody.h"

#include <gtest/gtest.h>

// Replays the fuzzer's seed corpus (real saved states) through the fuzzer's own checks.
TEST(StateCorpus, EverySeedPassesTheFuzzChecks)
{
    const juce::File folder(QV_FUZZ_CORPUS_DIR);
    const auto files = folder.findChildFiles(juce::File::findFiles, false);
    ASSERT_GE(files.size(), 3);
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        exerciseStateBytes(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize());
    }
}

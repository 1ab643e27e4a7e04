/*
 * Checks that replaceFileHead swaps a file's first bytes for a head that is longer, shorter or the
 * same length, while the bytes after it come through unchanged. Both replaceFileHead and
 * readFileHead must throw when the file cannot be opened.
 */
#include "files/FileHead.h"

#include <gtest/gtest.h>

// A file's head replaced by a longer, a shorter and an equal one: the rest follows it unchanged,
// across more than one chunk of the move.
TEST(FileHead, TheRestFollowsANewHead)
{
    // Just over 3 MiB of patterned bytes, so the body spans several chunks of the move.
    juce::MemoryBlock body(3 * (1 << 20) + 12345);
    for (size_t i = 0; i < body.getSize(); ++i)
        body[i] = (char)(i * 31 % 253);
    const struct
    {
        size_t oldHead;
        size_t newHead;
    } cases[] = {{0, 4096}, {100, 10}, {4096, 4096}, {10, 70000}};
    const auto file = juce::File::createTempFile("bin");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.oldHead) + " -> " + juce::String(c.newHead));
        // The old head is zero-filled; the call is given only its length.
        juce::MemoryBlock before(c.oldHead, true);
        before.append(body.getData(), body.getSize());
        ASSERT_TRUE(file.replaceWithData(before.getData(), before.getSize()));
        juce::MemoryBlock head(c.newHead);
        head.fillWith(0x5a);

        replaceFileHead(file, (juce::int64)c.oldHead, head);

        juce::MemoryBlock after;
        file.loadFileAsData(after);
        auto expected = head;
        expected.append(body.getData(), body.getSize());
        EXPECT_TRUE(after == expected);
        // Reads 8 bytes past the head to check where it meets the body.
        EXPECT_TRUE(readFileHead(file, c.newHead + 8) == juce::MemoryBlock(after.getData(), c.newHead + 8));
    }
    file.deleteFile();
}

TEST(FileHead, AFileThatCannotBeOpenedIsAFailure)
{
    const juce::File missing("/nonexistent/folder/file.flac");
    EXPECT_THROW(replaceFileHead(missing, 0, juce::MemoryBlock(4)), std::exception);
    EXPECT_THROW(readFileHead(missing, 4), std::exception);
}

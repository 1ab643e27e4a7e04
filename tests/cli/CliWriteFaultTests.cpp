#include "CliHarness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sys/mount.h>
#include <unistd.h>

namespace
{
constexpr double rate = 48000.0;

float voice(int channel, int index)
{
    return signals::voiceLike(channel, index, rate);
}

// Where the first chunk called `id` starts in a RIFF or AIFF file, or 0.
size_t chunkStart(const juce::MemoryBlock& file, const char* id, bool bigEndian)
{
    const auto* bytes = static_cast<const char*>(file.getData());
    for (size_t position = 12; position + 8 <= file.getSize();)
    {
        if (std::memcmp(bytes + position, id, 4) == 0)
            return position;
        const auto size = bigEndian ? juce::ByteOrder::bigEndianInt(bytes + position + 4)
                                    : juce::ByteOrder::littleEndianInt(bytes + position + 4);
        position += 8 + size + (size & 1);
    }
    return 0;
}

// What a file holds before its first sample or pixel, by its format; 0 for a file without a
// header (a state).
size_t headerSize(const juce::MemoryBlock& file)
{
    const auto* bytes = static_cast<const unsigned char*>(file.getData());
    const auto startsWith = [&](const char* magic)
    { return file.getSize() >= 4 && std::memcmp(bytes, magic, 4) == 0; };
    if (startsWith("RIFF"))
        return chunkStart(file, "data", false) + 8;
    if (startsWith("FORM"))
        return chunkStart(file, "SSND", true) + 16; // with its offset and block size
    if (startsWith("fLaC"))
        return 4 + 4 + 34; // the stream info block comes first and has a fixed size
    if (startsWith("OggS"))
    {
        // The first page: its header, its segment table and the segments.
        size_t size = 27 + bytes[26];
        for (int segment = 0; segment < bytes[26]; ++segment)
            size += bytes[27 + segment];
        return size;
    }
    if (startsWith("\x89PNG"))
        return 8 + 25; // signature and the image header chunk
    return 0;
}

struct OutputKind
{
    const char* name;
    juce::StringArray args;
    const char* target;
    const char* writtenBefore; // an output written in full before the target, or null
    bool keepsScratch = false; // a second pass: the processed audio is kept on disk first
};
} // namespace

// Each output kind, with the file size limited to points in its header, data and end: the run
// fails naming the file and the cause, leaves no temporary and keeps the file it would replace.
TEST(CliWriteFaults, EveryOutputKindFailsCleanlyAtEveryFileSizeLimit)
{
    const OutputKind kinds[] = {
        {"WAV 16-bit", {"--bits", "16", "in.wav", "-o", "out.wav"}, "out.wav", nullptr},
        {"WAV 24-bit", {"--bits", "24", "in.wav", "-o", "out.wav"}, "out.wav", nullptr},
        {"WAV 32-bit float", {"--bits", "32", "in.wav", "-o", "out.wav"}, "out.wav", nullptr},
        {"AIFF", {"in.wav", "-o", "out.aiff"}, "out.aiff", nullptr},
        {"FLAC", {"in.wav", "-o", "out.flac"}, "out.flac", nullptr},
        {"Ogg Vorbis", {"in.wav", "-o", "out.ogg"}, "out.ogg", nullptr, true},
        {"RF64", {"in.wav", "-o", "out.rf64"}, "out.rf64", nullptr},
        {"W64", {"in.wav", "-o", "out.w64"}, "out.w64", nullptr},
        {"CAF", {"in.wav", "-o", "out.caf"}, "out.caf", nullptr},
        {"Opus", {"in.wav", "-o", "out.opus"}, "out.opus", nullptr, true},
        {"MP3", {"in.wav", "-o", "out.mp3"}, "out.mp3", nullptr, true},
        {"WAV at a loudness", {"--target", "podcast", "in.wav", "-o", "out.wav"}, "out.wav", nullptr, true},
        {"state", {"--save-state", "out.state"}, "out.state", nullptr},
        {"picture", {"in.wav", "-o", "out.ogg", "--picture", "out.png"}, "out.png", "out.ogg", true},
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        ScratchFolder dir;
        // Long enough that every format fills its write buffer several times before the end.
        writeAudio(dir["in.wav"], 1, (int)(2 * rate), rate, 16, voice);

        // Unlimited, for the sizes; its outputs stand for the good files that --force would replace.
        const auto unlimited = runCli(kind.args, dir.folder);
        ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
        const auto good = bytesOf(dir[kind.target]);
        const auto goodBefore = kind.writtenBefore ? bytesOf(dir[kind.writtenBefore]) : juce::MemoryBlock();
        const auto size = (juce::int64)good.getSize();
        const auto header = (juce::int64)headerSize(good);
        const auto names = dir.names();

        std::set<juce::int64> limits{0, 4096, size / 2, size - 1};
        if (header > 0)
            limits.insert(header - 1);
        for (const auto limit : limits)
        {
            if (limit < 0 || limit >= size)
                continue;
            SCOPED_TRACE("limit " + juce::String(limit) + " of " + juce::String(size) + " bytes");
            auto args = kind.args;
            args.add("--force");
            CliSetup setup;
            setup.fileSizeLimit = limit;
            const auto run = runCli(args, dir.folder, setup);

            EXPECT_EQ(run.exitCode, 1);
            const bool earlierFails = kind.writtenBefore && limit < (juce::int64)goodBefore.getSize();
            const auto failing = dir[earlierFails ? kind.writtenBefore : kind.target];
            const bool scratchFails =
                kind.keepsScratch && run.err.contains("cannot keep the processed audio in " +
                                                      dir.folder.getFullPathName() + ": File too large");
            EXPECT_TRUE(scratchFails ||
                        run.err.contains("cannot write " + failing.getFullPathName() + ": File too large"))
                << run.err;
            EXPECT_EQ(dir.names(), names) << "a temporary was left";
            EXPECT_TRUE(bytesOf(dir[kind.target]) == good) << "the file it would replace changed";
            if (kind.writtenBefore)
            {
                EXPECT_TRUE(bytesOf(dir[kind.writtenBefore]) == goodBefore);
            }
        }
    }
}

// The report into a file under a size limit: the run fails with the cause, not silently.
TEST(CliWriteFaults, ReportIntoAFileFailsAtTheFileSizeLimit)
{
    ScratchFolder dir;
    for (const juce::int64 limit : {0, 100})
    {
        SCOPED_TRACE("limit " + juce::String(limit));
        CliSetup setup;
        setup.stdoutFile = dir["report.json"];
        setup.fileSizeLimit = limit;
        const auto run = runCli({"--list-presets"}, dir.folder, setup);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains("cannot write the report to standard output: File too large"))
            << run.err;
    }
}

namespace
{
// A small file system of its own, unmounted at the end of the scope.
struct SmallFileSystem
{
    explicit SmallFileSystem(const juce::File& folder) : path(folder.getFullPathName().toStdString())
    {
        folder.createDirectory();
        mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") == 0;
        error = errno;
    }
    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2(path.c_str(), MNT_DETACH);
    }
    std::string path;
    bool mounted = false;
    int error = 0;
};
} // namespace

TEST(CliWriteFaults, FullFileSystemFailsWithItsCause)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    ScratchFolder dir;
    const SmallFileSystem small(dir["small"]);
    if (!small.mounted)
        GTEST_SKIP() << "mount refused: " << std::strerror(small.error);
    const auto full = dir["small"];

    // 1.1 MB of audio into 1 MiB.
    writeAudio(dir["in.wav"], 2, (int)(3 * rate), rate, 32, voice);
    auto run = runCli({"in.wav", "-o", full.getChildFile("out.wav").getFullPathName()}, dir.folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("cannot write " + full.getChildFile("out.wav").getFullPathName() +
                                 ": No space left on device"))
        << run.err;
    EXPECT_EQ(listFolder(full), juce::StringArray()) << "a temporary was left";

    // The report into a file on the full file system; the output itself has room elsewhere.
    {
        juce::FileOutputStream filler(full.getChildFile("filler"));
        const juce::MemoryBlock block(1 << 16, true);
        while (filler.write(block.getData(), block.getSize()) && filler.getStatus().wasOk())
            filler.flush();
    }
    CliSetup setup;
    setup.stdoutFile = full.getChildFile("report.json");
    run = runCli({"--json", "in.wav", "-o", "out.wav"}, dir.folder, setup);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("cannot write the report to standard output: No space left on device"))
        << run.err;
}

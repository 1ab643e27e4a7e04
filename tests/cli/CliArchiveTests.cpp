/*
 * Tests of the command-line batch features: splitting a batch into parts keyed by a hash of each
 * input's path, refusing outputs that collide, `--skip-existing` with its hidden fingerprint
 * records, resuming after a kill, input lists, and merging the parts' JSON reports. Each test
 * builds its own ScratchFolder, writes inputs with `writeAudio` or `writeArchive`, and runs the
 * program with `runCli` inside that folder. Outputs are compared byte for byte through
 * `filesUnder`, which leaves out hidden records and temporaries; `hiddenUnder` lists those. Within
 * a test the order of runs matters, because later runs read the records and outputs that earlier
 * runs left.
 */
#include "CliHarness.h"
#include "TestSignals.h"
#include "batch/Shard.h"
#include "files/Fnv1a.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace
{
constexpr double rate = 48000.0;

// Adapts `signals::voiceLike` to the (channel, index) callback that `writeAudio` takes, at the
// fixed 48 kHz rate.
float voice(int channel, int index)
{
    return signals::voiceLike(channel, index, rate);
}

juce::var parseJson(const juce::String& text)
{
    return juce::JSON::parse(text);
}

// Every file under `folder`, by its path there, with its bytes; hidden files (records) left out.
std::map<juce::String, juce::MemoryBlock> filesUnder(const juce::File& folder)
{
    // Keys are paths relative to `folder`, so two output folders compare with `==` whatever their
    // roots are; the map's ordering makes the comparison independent of the order in which the
    // directory is walked.
    std::map<juce::String, juce::MemoryBlock> files;
    // Only the file's own name is tested for a leading dot, so a hidden file in a subfolder is
    // left out too.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
        if (!entry.getFile().getFileName().startsWithChar('.'))
            files[entry.getFile().getRelativePathFrom(folder)] = bytesOf(entry.getFile());
    return files;
}

// Every file under `folder` whose name is hidden.
juce::StringArray hiddenUnder(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, ".*", juce::File::findFiles))
        names.add(entry.getFile().getRelativePathFrom(folder));
    // Sorted case-sensitively, so the comparison with a fixed list does not depend on the order
    // the directory is walked.
    names.sort(false);
    return names;
}

// Short recordings with the same names in two folders, and one that is not audio.
juce::StringArray writeArchive(const ScratchFolder& dir, bool withBadFile)
{
    juce::StringArray inputs;
    // `length` grows by 480 before each write, so the eight recordings are 2880, 3360, … 6240
    // frames long and no two outputs can match by accident.
    int length = 2400;
    for (const auto* folder : {"in/a", "in/b"})
        for (const auto* name : {"talk.wav", "intro.wav", "q&a.flac", "outro.wav"})
        {
            const auto path = juce::String(folder) + "/" + name;
            dir[path].getParentDirectory().createDirectory();
            // `1 + inputs.size() % 2` alternates mono and stereo: the first file of each folder is
            // mono, the second stereo, and so on.
            writeAudio(dir[path], 1 + inputs.size() % 2, length += 480, rate, 16, voice);
            inputs.add(path);
        }
    if (withBadFile)
    {
        // Text under an audio name makes one input fail, which the report-merging test counts as
        // the batch's single failure.
        dir["in/notes.wav"].replaceWithText("not audio");
        inputs.add("in/notes.wav");
    }
    return inputs;
}

// Takes `args` by value, so the caller's array is left as it was.
juce::StringArray withArgs(juce::StringArray args, const juce::StringArray& more)
{
    args.addArray(more);
    return args;
}
} // namespace

TEST(Shards, TheKeyIsFnv1a64OfThePathsUtf8Bytes)
{
    EXPECT_EQ(fnv1a64(juce::String()), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64(juce::String("a")), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64(juce::String("foobar")), 0x85944171f73967e8ULL);
    // "café" is five UTF-8 bytes; the String overload must hash exactly those bytes, as the
    // raw-byte overload does with length 5.
    EXPECT_EQ(fnv1a64(juce::String::fromUTF8("caf\xc3\xa9")), fnv1a64("caf\xc3\xa9", 5));

    const auto shard = parseShard("1/3");
    ASSERT_TRUE(shard.has_value());
    // A part holds a path when the path's key modulo the count equals the part's index.
    EXPECT_EQ(shard->holds("foobar"), 0x85944171f73967e8ULL % 3 == 1);
    // Rejected forms include an empty string, an index not below the count, a negative index, a
    // zero count, non-digits, an extra field, a decimal, no slash, a missing index, and an index
    // too large for the count.
    for (const auto* bad : {"", "3/3", "-1/3", "1/0", "a/3", "1/3/4", "1.0/3", "1", "/3", "99999999999/3"})
        EXPECT_FALSE(parseShard(bad).has_value()) << bad;
}

// However the batch is split, the parts write each input's output once, the same bytes as one run.
TEST(CliArchive, PartsTogetherWriteWhatOneBatchWritesByteForByte)
{
    ScratchFolder dir;
    const auto inputs = writeArchive(dir, false);
    const juce::StringArray common{"--keep-folders", "--base", "in", "--jobs", "1", "-q", "--json"};
    // The unsplit run is the reference; with `--keep-folders` and `--base in`, a/ and b/ inputs of
    // the same name land in separate subfolders.
    const auto plain = runCli(withArgs(withArgs(inputs, common), {"--out-dir", "plain"}), dir.folder);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const auto expected = filesUnder(dir["plain"]);
    // One output per input, nine files here counting a and b twice, and none lost to a name clash.
    ASSERT_EQ(expected.size(), (size_t)inputs.size());
    EXPECT_TRUE(expected.count("a/q&a.flac") == 1 && expected.count("b/q&a.flac") == 1);

    for (const int count : {1, 3, 5})
    {
        SCOPED_TRACE("parts: " + juce::String(count));
        const auto out = "parts-" + juce::String(count);
        std::map<juce::String, int> timesReported;
        for (int index = 0; index < count; ++index)
        {
            const auto part = juce::String(index) + "/" + juce::String(count);
            // Every part writes into the same folder, one after another; `--skip-existing` lets a
            // part leave alone the outputs that earlier parts already made.
            const auto run = runCli(
                withArgs(withArgs(inputs, common), {"--out-dir", out, "--shard", part, "--skip-existing"}),
                dir.folder);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const auto report = parseJson(run.out);
            EXPECT_EQ((int)report["shard"]["index"], index);
            for (const auto& file : *report["files"].getArray())
            {
                // Each reported input must belong to this part by the same `Shard::holds` rule
                // that the program applies.
                EXPECT_EQ(Shard({index, count}).holds(file["input"]), true);
                ++timesReported[file["input"].toString()];
            }
        }
        // Across all parts every input is reported exactly once, and the combined folder, hidden
        // records aside, equals the reference byte for byte.
        EXPECT_EQ(timesReported.size(), (size_t)inputs.size());
        for (const auto& [input, times] : timesReported)
            EXPECT_EQ(times, 1) << input;
        EXPECT_TRUE(filesUnder(dir[out]) == expected);
    }
}

// Outputs that two inputs would write are refused by every part, whichever part holds them.
TEST(CliArchive, EveryPartRefusesOutputsThatCollide)
{
    // Without `--keep-folders`, a/talk.wav and b/talk.wav both map to out/talk.wav, so each part
    // must refuse with exit 2, even a part that holds neither input.
    ScratchFolder dir;
    const auto inputs = writeArchive(dir, false);
    juce::String firstRefusal;
    for (int index = 0; index < 3; ++index)
    {
        const auto run =
            runCli(withArgs(inputs, {"--out-dir", "out", "--shard", juce::String(index) + "/3"}), dir.folder);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains("would both write")) << run.err;
        // Every part must give the same message as part 0, and the output folder must not be
        // created.
        EXPECT_TRUE(index == 0 || run.err == firstRefusal) << run.err;
        firstRefusal = run.err;
        EXPECT_FALSE(dir["out"].exists());

        // So is a rate that one output's format cannot take, judged by its name in other parts.
        const auto rate = runCli(withArgs(inputs, {"in/a/extra.opus", "--keep-folders", "--out-dir", "out",
                                                   "--rate", "44100", "--shard", juce::String(index) + "/3"}),
                                 dir.folder);
        EXPECT_EQ(rate.exitCode, 2);
        EXPECT_TRUE(rate.err.contains("Ogg Opus is written at")) << rate.err;
        EXPECT_FALSE(dir["out"].exists());
    }
}

// --skip-existing leaves complete outputs alone; whatever else is at an output's place is redone,
// except a file that no such run made.
TEST(CliArchive, SkipExistingRedoesEveryOutputThatIsNotComplete)
{
    enum class Outcome
    {
        skipped,
        redone,
        // A refused case is then run again with `--force`, and from there on it is checked like
        // the others.
        refused // not what such a run made: the user's to replace with --force
    };
    struct Case
    {
        const char* name;
        std::function<void(const ScratchFolder&)> change;
        juce::StringArray args;
        Outcome outcome;
    };
    // A hidden .part file beside the output, standing for another writer's temporary. If it is
    // newer than the record the output is redone; if it is older it is ignored and the output is
    // skipped.
    const auto temporary = "out/.talk.wav.node7.cluster.example.123.00c0ffee00c0ffee.part";
    const Case cases[] = {
        {"nothing changed", [](auto&) {}, {}, Outcome::skipped},
        {"input rewritten",
         [](auto& d) { writeAudio(d["talk.wav"], 1, 9600, rate, 16, voice); },
         {},
         Outcome::redone},
        {"input touched",
         [](auto& d) { d["talk.wav"].setLastModificationTime(juce::Time(2020, 1, 1, 0, 0)); },
         {},
         Outcome::redone},
        {"other settings", [](auto&) {}, {"--noise", "10"}, Outcome::redone},
        {"other format options", [](auto&) {}, {"--bits", "24"}, Outcome::redone},
        {"output header altered, its size and time kept",
         [](auto& d)
         {
             // The times are read before rewriting, because `replaceWithData` changes them;
             // `utimensat` then puts them back, so only the bytes differ from what the record saw.
             const auto output = d["out/talk.wav"];
             struct stat before
             {
             };
             ::stat(output.getFullPathName().toRawUTF8(), &before);
             auto bytes = bytesOf(output);
             static_cast<char*>(bytes.getData())[22] ^= 3; // the channel count
             output.replaceWithData(bytes.getData(), bytes.getSize());
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, output.getFullPathName().toRawUTF8(), times, 0);
         },
         {},
         Outcome::redone},
        {"another host's temporary written since",
         [&](auto& d) { d[temporary].replaceWithText("x"); },
         {},
         Outcome::redone},
        {"another host's temporary from before it",
         [&](auto& d)
         {
             d[temporary].replaceWithText("x");
             // `juce::Time` months count from zero, so this is 1 January 2020, well before the
             // first run wrote its record.
             d[temporary].setLastModificationTime(juce::Time(2020, 0, 1, 0, 0));
         },
         {},
         Outcome::skipped},
        {"output cut short",
         [](auto& d)
         {
             // Shortening the output by 100 bytes is refused rather than redone.
             const auto bytes = bytesOf(d["out/talk.wav"]);
             d["out/talk.wav"].replaceWithData(bytes.getData(), bytes.getSize() - 100);
         },
         {},
         Outcome::refused},
        {"the user's own file in its place",
         [](auto& d) { d["out/talk.wav"].replaceWithText("mine"); },
         {},
         Outcome::refused},
        {"record damaged",
         [](auto& d) { d["out/.talk.wav.fingerprint"].replaceWithText("{\"key\": "); },
         {},
         Outcome::refused},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A fresh folder for each case; the first run makes out/talk.wav and its record
        // .talk.wav.fingerprint.
        ScratchFolder dir;
        writeAudio(dir["talk.wav"], 1, 7200, rate, 16, voice);
        const juce::StringArray batch{"talk.wav", "--out-dir", "out", "--skip-existing", "-q", "--json"};
        const auto first = runCli(batch, dir.folder);
        ASSERT_EQ(first.exitCode, 0) << first.err;
        const auto firstReport = parseJson(first.out)["files"][0];
        test.change(dir);
        // Taken after the change, so a refused run is checked to have left the user's bytes
        // untouched.
        const auto changed = bytesOf(dir["out/talk.wav"]);

        auto run = runCli(withArgs(batch, test.args), dir.folder);
        if (test.outcome == Outcome::refused)
        {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains("is not what an earlier --skip-existing run made")) << run.err;
            EXPECT_EQ(bytesOf(dir["out/talk.wav"]), changed);
            run = runCli(withArgs(withArgs(batch, test.args), {"--force"}), dir.folder);
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto report = parseJson(run.out);
        EXPECT_EQ((int)report["totals"]["skipped"], test.outcome == Outcome::skipped ? 1 : 0);
        // A single-file render with the same options: whether skipped or redone, the batch output
        // must equal it.
        const auto fresh = runCli(withArgs({"talk.wav", "-o", "fresh.wav"}, test.args), dir.folder);
        ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
        EXPECT_EQ(bytesOf(dir["out/talk.wav"]), bytesOf(dir["fresh.wav"]));
        if (test.outcome == Outcome::skipped)
        {
            // A skip reports the earlier run's measurements; the total of 0.15 seconds is the
            // input's length, 7200 frames at 48000 Hz.
            EXPECT_EQ(juce::JSON::toString(report["files"][0]["after"]),
                      juce::JSON::toString(firstReport["after"]));
            EXPECT_EQ((double)report["totals"]["seconds"], 0.15);
        }
        // Done again, it is complete, once the other host has cleaned up after itself.
        dir[temporary].deleteFile();
        EXPECT_EQ((int)parseJson(runCli(withArgs(batch, test.args), dir.folder).out)["totals"]["skipped"], 1);
    }

    ScratchFolder dir;
    writeAudio(dir["talk.wav"], 1, 7200, rate, 16, voice);
    // A target missed is missed again when its output is skipped.
    const juce::StringArray unreachable{"talk.wav",   "--out-dir", "loud",           "--skip-existing",
                                        "--loudness", "-5",        "--max-limiting", "0",
                                        "-q",         "--json"};
    EXPECT_EQ(runCli(unreachable, dir.folder).exitCode, 1);
    const auto missedAgain = runCli(unreachable, dir.folder);
    EXPECT_EQ(missedAgain.exitCode, 1);
    // The second run skips the output yet still counts the missed target and exits 1, so a skip
    // does not hide the miss.
    EXPECT_EQ((int)parseJson(missedAgain.out)["totals"]["skipped"], 1);
    EXPECT_EQ((int)parseJson(missedAgain.out)["totals"]["missedTargets"], 1);
}

// A batch killed in the middle of a file, started again, ends with every output as one run makes it.
TEST(CliArchive, ABatchKilledMidwayFinishesWhenStartedAgain)
{
    ScratchFolder dir;
    // 90 seconds is 4,320,000 frames, long enough to catch b.wav mid-write; a.wav and c.wav last
    // 0.1 s each.
    const int longLength = (int)(90 * rate);
    dir["in"].createDirectory();
    writeAudio(dir["in/a.wav"], 1, 4800, rate, 16, voice);
    writeAudio(dir["in/b.wav"], 1, longLength, rate, 16, voice);
    writeAudio(dir["in/c.wav"], 1, 4800, rate, 16, voice);
    const juce::StringArray batch{"--jobs", "1", "in/a.wav", "in/b.wav", "in/c.wav", "--skip-existing"};
    // The reference run into "plain", made with the same batch options.
    ASSERT_EQ(runCli(withArgs(batch, {"--out-dir", "plain", "-q"}), dir.folder).exitCode, 0);

    // The batch runs as a child process; `stopWhen` reports false if the batch ended before the
    // condition was seen.
    CliProcess program(withArgs(batch, {"--out-dir", "out"}), dir.folder);
    const bool caught = program.stopWhen(
        [&]
        {
            const auto names = listFolder(dir["out"]);
            // The record of a.wav, b.wav's temporary, a.wav.
            return names.size() == 3 && names[2] == "a.wav" && names[1].startsWith(".b.wav.") &&
                   names[1].endsWith(".part") && dir["out"].getChildFile(names[1]).getSize() < longLength;
        });
    ASSERT_TRUE(caught) << "the batch ended before it could be killed";
    program.send(SIGKILL);
    // The harness reports a process killed by a signal as 128 plus the signal number, here 137.
    EXPECT_EQ(program.finish().exitCode, 128 + SIGKILL);

    const auto run = runCli(withArgs(batch, {"--out-dir", "out", "-q", "--json"}), dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto report = parseJson(run.out);
    // a.wav was complete with its record and is skipped; b.wav's output was cut off by the kill
    // and is redone.
    EXPECT_TRUE((bool)report["files"][0]["skipped"]);
    EXPECT_FALSE((bool)report["files"][1]["skipped"]);
    EXPECT_TRUE(filesUnder(dir["out"]) == filesUnder(dir["plain"]));
    // Only the three records remain; the killed run's temporary is gone.
    EXPECT_EQ(hiddenUnder(dir["out"]),
              juce::StringArray({".a.wav.fingerprint", ".b.wav.fingerprint", ".c.wav.fingerprint"}));
}

// A list names the inputs one a line, from a file or standard input.
TEST(CliArchive, InputListsNameTheInputsOneALine)
{
    ScratchFolder dir;
    writeAudio(dir["one.wav"], 1, 2400, rate, 16, voice);
    writeAudio(dir["two words.wav"], 1, 2400, rate, 16, voice);
    // CRLF line ends, a blank line and a name containing a space: all three runs must produce the
    // same two outputs.
    dir["list"].replaceWithText("one.wav\r\n\r\ntwo words.wav\n");
    const juce::StringArray inputs{"one.wav", "two words.wav"};
    const auto outputs = [&](const juce::String& folder) { return filesUnder(dir[folder]); };

    ASSERT_EQ(runCli(withArgs(inputs, {"--out-dir", "args"}), dir.folder).exitCode, 0);
    ASSERT_EQ(runCli({"--inputs", "list", "--out-dir", "file"}, dir.folder).exitCode, 0);
    CliSetup fromStdin;
    fromStdin.stdinBytes = bytesOf(dir["list"]);
    ASSERT_EQ(runCli({"--inputs", "-", "--out-dir", "stdin"}, dir.folder, fromStdin).exitCode, 0);
    EXPECT_EQ(outputs("args").size(), 2u);
    EXPECT_TRUE(outputs("file") == outputs("args"));
    EXPECT_TRUE(outputs("stdin") == outputs("args"));

    // A "-" inside a list file is refused with exit 2 and its line number, before anything is
    // written.
    dir["list"].replaceWithText("one.wav\n-\n");
    const auto run = runCli({"--inputs", "list", "--out-dir", "dash"}, dir.folder);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("line 2 of the input list list is -")) << run.err;
    EXPECT_FALSE(dir["dash"].exists());
}

// The parts' reports merge into the report one run gives, with its totals, and say what is missing.
TEST(CliArchive, ThePartsReportsMergeIntoTheBatchsReport)
{
    ScratchFolder dir;
    const auto inputs = writeArchive(dir, true);
    const juce::StringArray common{"--keep-folders", "--base", "in", "-q", "--json"};
    const auto plain =
        parseJson(runCli(withArgs(withArgs(inputs, common), {"--out-dir", "out"}), dir.folder).out);
    // Nine inputs, and the text-only notes.wav is the one failure.
    ASSERT_EQ((int)plain["totals"]["files"], inputs.size());
    ASSERT_EQ((int)plain["totals"]["failures"], 1);
    // Emptied so that the split runs start from an empty output folder.
    dir["out"].deleteRecursively();

    juce::StringArray reports;
    for (int index = 0; index < 3; ++index)
    {
        const auto name = "part-" + juce::String(index) + ".json";
        // The exit code is not checked, since the part holding notes.wav fails; only its JSON
        // output is kept.
        const auto run = runCli(
            withArgs(withArgs(inputs, common), {"--out-dir", "out", "--shard", juce::String(index) + "/3"}),
            dir.folder);
        dir[name].replaceWithText(run.out);
        reports.add(name);
    }

    const auto merged = runCli(withArgs({"--merge-reports"}, reports), dir.folder);
    EXPECT_EQ(merged.exitCode, 1) << "a file failed";
    const auto report = parseJson(merged.out);
    EXPECT_EQ(juce::JSON::toString(report["totals"]), juce::JSON::toString(plain["totals"]));
    std::map<juce::String, juce::String> plainFiles, mergedFiles;
    // Files are keyed by input, so the merged report may list them in another order than the
    // single run.
    for (const auto& file : *plain["files"].getArray())
        plainFiles[file["input"]] = juce::JSON::toString(file);
    for (const auto& file : *report["files"].getArray())
        mergedFiles[file["input"]] = juce::JSON::toString(file);
    EXPECT_TRUE(mergedFiles == plainFiles);
    EXPECT_EQ((int)report["parts"]["count"], 3);
    EXPECT_EQ((int)report["parts"]["inputs"], inputs.size());
    EXPECT_EQ(report["parts"]["missing"].size(), 0);

    // Joined on standard input, as cat leaves them, and with a part missing.
    CliSetup joined;
    // The stdin bytes are set explicitly so the two reports can be appended one after the other,
    // as `cat` would join them; part 1 is left out.
    joined.stdinBytes = juce::MemoryBlock();
    for (const auto& name : {"part-0.json", "part-2.json"})
        joined.stdinBytes->append(bytesOf(dir[name]).getData(), bytesOf(dir[name]).getSize());
    const auto partial = runCli({"--merge-reports", "-"}, dir.folder, joined);
    EXPECT_EQ(partial.exitCode, 1);
    EXPECT_TRUE(partial.err.contains("part 1/3 of the batch has no report")) << partial.err;
    EXPECT_EQ(juce::JSON::toString(parseJson(partial.out)["parts"]["missing"], true), "[1]");
    // A merged report merges again with the part it lacked.
    dir["partial.json"].replaceWithText(partial.out);
    const auto completed = runCli({"--merge-reports", "partial.json", "part-1.json"}, dir.folder);
    EXPECT_EQ(parseJson(completed.out)["parts"]["missing"].size(), 0) << completed.err;
    EXPECT_EQ(juce::JSON::toString(parseJson(completed.out)["totals"]),
              juce::JSON::toString(plain["totals"]));

    // A part of the batch split from another list is refused.
    auto shorterList = inputs;
    // Dropping the first input makes a different batch, so its part 1 does not belong with parts 0
    // and 2.
    shorterList.remove(0);
    dir["other.json"].replaceWithText(
        runCli(withArgs(withArgs(shorterList, common), {"--out-dir", "other", "--shard", "1/3"}), dir.folder)
            .out);
    const auto mixed = runCli({"--merge-reports", "part-0.json", "other.json", "part-2.json"}, dir.folder);
    EXPECT_EQ(mixed.exitCode, 1);
    EXPECT_TRUE(mixed.err.contains("other.json: a part of another batch")) << mixed.err;

    // part-1 given twice: the files are not counted twice, and a warning says which copy is kept.
    const auto twice =
        runCli({"--merge-reports", "part-1.json", "part-1.json", "part-0.json", "part-2.json"}, dir.folder);
    EXPECT_EQ((int)parseJson(twice.out)["totals"]["files"], inputs.size());
    EXPECT_TRUE(twice.err.contains("is in more than one report; the last one is kept")) << twice.err;

    // With its last 20 characters gone the JSON is cut short; the merge fails and writes nothing
    // to standard output.
    dir["cut.json"].replaceWithText(bytesOf(dir["part-0.json"]).toString().dropLastCharacters(20));
    const auto cut = runCli({"--merge-reports", "part-1.json", "cut.json"}, dir.folder);
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_TRUE(cut.err.contains("cut.json: the report is cut short")) << cut.err;
    EXPECT_EQ(cut.out, "");
}

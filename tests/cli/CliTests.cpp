/*
 * End-to-end tests of the command-line renderer: each test writes inputs into a ScratchFolder,
 * runs the CLI with runCli in that folder, and checks the exit code, standard error, standard
 * output and the files left behind. Rendered audio is checked against a ProcessorFixture driven
 * directly with the same settings (processDirectly), and maxDifference must come out exactly 0, so
 * the CLI has to reproduce the processor's samples bit for bit. The failure tests snapshot the
 * folder's file names before a run and compare them after it, to show that a failed run leaves
 * neither an output nor a temporary file. The helpers in the anonymous namespace share one 48 kHz
 * rate and one speech-like signal.
 */
#include "CliHarness.h"
#include "ProcessorFixture.h"
#include "SoundFileFixtures.h"
#include "TestSignals.h"
#include "audio/RenderBlock.h"

#include "editor/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Every generated file and every direct render uses this rate, so the CLI never resamples and the
// direct and CLI paths see the same samples.
constexpr double rate = 48000.0;

// Has the (channel, index) shape that writeAudio takes as a sample generator, so it can be passed
// by name.
float voice(int channel, int index)
{
    return signals::voiceLike(channel, index, rate);
}

// What a host gets from the processor for the whole of `input`, delay removed: the file followed by
// the latency in silence, in the renderer's block size, with settings made before preparing.
juce::AudioBuffer<float> processDirectly(const juce::AudioBuffer<float>& input,
                                         const std::function<void(ProcessorFixture&)>& configure)
{
    // Settings go in through `configure` before prepareToPlay, so the processor is prepared with
    // them already in place.
    ProcessorFixture fixture(rate, input.getNumChannels(), renderBlockSize);
    configure(fixture);
    fixture.processor->prepareToPlay(rate, renderBlockSize);
    // The render runs `latency` samples past the end of the input so the delayed tail of the last
    // input sample reaches the output.
    const int n = input.getNumSamples();
    const int latency = QuillonVoiceProcessor::latencySamples;
    // Past the input, the generator returns zeros. For example, with n = 700 the processor gets
    // 700 input samples followed by `latency` zeros.
    const auto raw = fixture.run(input.getNumChannels(), n + latency, renderBlockSize,
                                 [&](int c, int i) { return i < n ? input.getSample(c, i) : 0.0f; });
    juce::AudioBuffer<float> aligned(input.getNumChannels(), n);
    for (int c = 0; c < input.getNumChannels(); ++c)
        aligned.copyFrom(c, 0, raw, c, latency, n);
    return aligned;
}

// Returns the largest absolute sample difference, so 0 means identical buffers.
float maxDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // A shape mismatch is recorded as a test failure. The loops below then compare only the
    // overlapping channels and samples, so mismatched buffers still give a number and no read goes
    // out of range.
    EXPECT_EQ(a.getNumChannels(), b.getNumChannels());
    EXPECT_EQ(a.getNumSamples(), b.getNumSamples());
    float worst = 0.0f;
    for (int c = 0; c < std::min(a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < std::min(a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max(worst, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return worst;
}

// Matches the name case-sensitively. If no factory preset has this name, nothing is applied and
// the fixture keeps its defaults.
void setPreset(ProcessorFixture& fixture, const char* name)
{
    for (size_t i = 0; i < factoryPresets().size(); ++i)
        if (juce::String(factoryPresets()[i].name) == name)
            applyFactoryPreset(*fixture.processor, (int)i);
}
} // namespace

// A lone impulse makes the delay visible: if the CLI did not remove the latency, the peak would
// land later than `impulseAt`.
TEST(Cli, OutputIsAlignedWithTheInputAndOfItsLength)
{
    // Lengths: shorter than the latency, not a whole number of blocks, several blocks.
    for (const auto& [channels, length, impulseAt] :
         {std::tuple{1, 700, 300}, std::tuple{2, 12345, 5000}, std::tuple{1, 3 * renderBlockSize + 17, 9000}})
    {
        SCOPED_TRACE(juce::String(channels) + " channels, " + juce::String(length) + " samples");
        ScratchFolder dir;
        // Writes 32-bit samples with 0.5 at `impulseAt` and 0 everywhere else.
        writeAudio(dir["in.wav"], channels, length, rate, 32,
                   [at = impulseAt](int, int i) { return i == at ? 0.5f : 0.0f; });

        const auto run = runCli({"in.wav", "-o", "out.wav"}, dir.folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Off a terminal, progress output must not reach stderr, so a successful run leaves stderr
        // empty.
        EXPECT_EQ(run.err, "") << "nothing but errors on stderr off a terminal";

        const auto out = readAudio(dir["out.wav"]);
        ASSERT_EQ(out.samples.getNumChannels(), channels);
        ASSERT_EQ(out.samples.getNumSamples(), length);
        EXPECT_EQ(out.rate, rate);
        // The input was written at 32 bits and no --bits option is given.
        EXPECT_EQ(out.bits, 32) << "the input's bit depth by default";
        for (int c = 0; c < channels; ++c)
        {
            const float* data = out.samples.getReadPointer(c);
            // The peak is found by absolute value, so a negative peak would still be found. Its
            // index must equal the impulse position, and its height must stay within 0.05 of 0.5.
            const auto peak = std::max_element(data, data + length,
                                               [](float a, float b) { return std::abs(a) < std::abs(b); });
            EXPECT_EQ(peak - data, impulseAt);
            EXPECT_NEAR(*peak, 0.5f, 0.05f);
        }
    }
}

// Each case pairs CLI arguments with the same settings applied to a ProcessorFixture. The CLI's
// output must then match the direct render exactly.
TEST(Cli, PresetsAndParameterOptionsGiveTheProcessorsOwnSamples)
{
    struct Case
    {
        juce::StringArray args;
        std::function<void(ProcessorFixture&)> configure;
    };
    const Case cases[] = {
        {{"--preset", "Podcast Standard"}, [](ProcessorFixture& f) { setPreset(f, "Podcast Standard"); }},
        // Parameter options override the preset wherever they stand on the line.
        {{"--noise", "80", "--preset", "radio punch", "--leveler", "off", "--out=-3.5", "--deess", "5%"},
         [](ProcessorFixture& f)
         {
             // The command line gives "radio punch" in lower case. An exact match here means the
             // CLI must resolve the preset name without regard to case.
             setPreset(f, "Radio Punch");
             f.set("noise", 80.0f);
             f.set("leveler", 0.0f);
             f.set("out", -3.5f);
             f.set("deess", 5.0f);
         }},
    };

    // Both mono and stereo run through every case.
    for (int channels : {1, 2})
        for (const auto& test : cases)
        {
            SCOPED_TRACE(test.args.joinIntoString(" ") + ", " + juce::String(channels) + " channels");
            ScratchFolder dir;
            const int length = 60000;
            writeAudio(dir["in.wav"], channels, length, rate, 32, voice);

            auto args = test.args;
            args.addArray({"in.wav", "-o", "out.wav"});
            const auto run = runCli(args, dir.folder);
            ASSERT_EQ(run.exitCode, 0) << run.err;

            // The expected output is computed from the file as read back, so both paths start from
            // the same samples.
            const auto input = readAudio(dir["in.wav"]);
            const auto expected = processDirectly(input.samples, test.configure);
            // Zero difference demands sample-exact agreement. It relies on the CLI using the same
            // block size and latency removal as processDirectly.
            EXPECT_EQ(maxDifference(readAudio(dir["out.wav"]).samples, expected), 0.0f);
        }
}

// Checks that a state saved by the CLI loads into the plug-in, that rendering from a state file
// equals rendering from the options that made it, and that a plug-in's own state renders as the
// plug-in would.
TEST(Cli, SavedStateRoundTripsAndTheStateOfThePluginLoads)
{
    ScratchFolder dir;
    writeAudio(dir["in.wav"], 2, 40000, rate, 32, voice);

    // --save-state without inputs writes a state the plug-in loads.
    auto run =
        runCli({"--preset", "Echoey Room", "--clarity", "10", "--save-state", "room.state"}, dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A freshly constructed processor: any value read below can only come from the loaded state.
    QuillonVoiceProcessor plugin;
    const auto saved = bytesOf(dir["room.state"]);
    plugin.setStateInformation(saved.getData(), (int)saved.getSize());
    // 75 for echo and 1 for the leveler come from the "Echoey Room" preset. 10 for clarity comes
    // from the option given after it.
    EXPECT_EQ(plugin.apvts.getRawParameterValue("echo")->load(), 75.0f);
    EXPECT_EQ(plugin.apvts.getRawParameterValue("clarity")->load(), 10.0f);
    EXPECT_EQ(plugin.apvts.getRawParameterValue("leveler")->load(), 1.0f);

    // Rendering from that state gives what the options themselves give.
    run = runCli({"--state", "room.state", "in.wav", "-o", "from-state.wav"}, dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = runCli({"--preset", "Echoey Room", "--clarity", "10", "in.wav", "-o", "from-options.wav"},
                 dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The comparison is on whole file bytes, so the two runs must agree in headers as well as
    // samples.
    EXPECT_EQ(bytesOf(dir["from-state.wav"]), bytesOf(dir["from-options.wav"]));

    // A state saved by the plug-in, with its A/B slot, renders as the plug-in would.
    ProcessorFixture pluginFixture;
    pluginFixture.set("noise", 65.0f);
    pluginFixture.set("punch", 30.0f);
    // Copying to the other slot makes the state carry A/B slot data. The expected render below
    // applies only noise and punch, so the slot data must not change what the CLI renders.
    pluginFixture.processor->copyToOtherSlot();
    juce::MemoryBlock state;
    pluginFixture.processor->getStateInformation(state);
    dir["plugin.state"].replaceWithData(state.getData(), state.getSize());

    run = runCli({"--state", "plugin.state", "in.wav", "-o", "plugin.wav"}, dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto expected = processDirectly(readAudio(dir["in.wav"]).samples,
                                          [](ProcessorFixture& f)
                                          {
                                              f.set("noise", 65.0f);
                                              f.set("punch", 30.0f);
                                          });
    EXPECT_EQ(maxDifference(readAudio(dir["plugin.wav"]).samples, expected), 0.0f);
}

// Each case gives the arguments, the expected exit code and a fragment that stderr must contain.
// In this table, 2 goes mostly with command lines the CLI rejects before touching audio, and 1
// with files it cannot read or write.
TEST(Cli, ErrorsSayWhatIsWrongAndLeaveNothingBehind)
{
    struct Case
    {
        const char* name;
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"missing input", {"nowhere.wav", "-o", "out.wav"}, 1, "nowhere.wav: no such file"},
        {"empty file", {"nothing.wav", "-o", "out.wav"}, 1, "nothing.wav: is empty (0 bytes)"},
        {"empty standard input", {"-", "-o", "out.wav"}, 1, "-: standard input is empty"},
        {"rate out of range",
         {"slow.wav", "-o", "out.wav"},
         1,
         "slow.wav: its sample rate, 4000 Hz, is not supported (8000 to 384000 Hz)"},
        {"damaged MP3",
         {"damaged.mp3", "-o", "out.wav"},
         1,
         "damaged.mp3: damaged: its MP3 audio cannot be decoded"},
        {"folder as output",
         {"in.wav", "-o", "sub"},
         2,
         "-o sub: is a folder; to write into it, use --out-dir sub"},
        {"folder as input", {"sub", "-o", "out.wav"}, 1, "is a folder"},
        {"not audio", {"text.wav", "-o", "out.wav"}, 1, "not an audio file that can be read"},
        {"AAC", {"aac.m4a", "-o", "out.wav"}, 1, "aac.m4a: AAC (m4a) is not supported"},
        {"AAC output", {"in.wav", "-o", "out.m4a"}, 2, "AAC (m4a) is not supported"},
        {"not for a pipe",
         {"in.wav", "-o", "-", "--format", "aiff"},
         2,
         "cannot be written to standard output"},
        {"rate Opus lacks",
         {"--rate", "44100", "in.wav", "-o", "out.opus"},
         2,
         "Ogg Opus is written at 8000"},
        {"ceiling without a loudness",
         {"--true-peak", "-2", "in.wav", "-o", "out.wav"},
         2,
         "go with --loudness"},
        {"unknown target", {"--target", "loud", "in.wav", "-o", "out.wav"}, 2, "unknown target 'loud'"},
        {"analysis with an output", {"--analyze", "in.wav", "-o", "out.wav"}, 2, "writes no audio"},
        {"analysis with a target",
         {"--analyze", "--target", "podcast", "in.wav"},
         2,
         "measures the inputs as they are"},
        {"no audio", {"empty.wav", "-o", "out.wav"}, 1, "empty.wav: holds no audio"},
        {"cut short", {"short.wav", "-o", "out.wav"}, 1, "short.wav: damaged or cut short"},
        {"too many channels", {"quad.wav", "-o", "out.wav"}, 1, "has 4 channels; only mono and stereo"},
        {"unknown preset", {"--preset", "Loud", "in.wav", "-o", "out.wav"}, 2, "unknown preset 'Loud'"},
        {"value out of range",
         {"--noise", "101", "in.wav", "-o", "out.wav"},
         2,
         "--noise: 101 is outside 0..100"},
        {"not a number", {"--out", "loud", "in.wav", "-o", "out.wav"}, 2, "--out: 'loud' is not a number"},
        {"bad switch", {"--leveler", "maybe", "in.wav", "-o", "out.wav"}, 2, "is not on or off"},
        {"unknown option", {"--volume", "3", "in.wav", "-o", "out.wav"}, 2, "unknown option --volume"},
        {"unknown output format", {"in.wav", "-o", "out.xyz"}, 2, "unknown output format"},
        {"no output named", {"in.wav"}, 2, "-o FILE or --out-dir DIR"},
        {"bits the format cannot hold",
         {"--bits", "32", "in.wav", "-o", "out.flac"},
         2,
         "holds 16 or 24 bits"},
        {"bitrate Vorbis lacks",
         {"--bitrate", "16", "in.wav", "-o", "out.ogg"},
         2,
         "Ogg Vorbis is written at 32 to 320"},
        {"quality for a lossless format",
         {"--quality", "5", "in.wav", "-o", "out.flac"},
         2,
         "FLAC is lossless and takes no bitrate"},
        {"bitrate MP3 lacks", {"--bitrate", "100", "in.wav", "-o", "out.mp3"}, 2, "MP3 is written at 32, 40"},
        {"bitrate and quality",
         {"--bitrate", "128", "--quality", "3", "in.wav", "-o", "out.mp3"},
         2,
         "choose one"},
        {"bits for a lossy format",
         {"--bits", "24", "in.wav", "-o", "out.mp3"},
         2,
         "MP3 is lossy and has no sample depth"},
        {"output exists", {"in.wav", "-o", "existing.wav"}, 1, "existing.wav exists (use --force"},
        {"state file exists", {"--save-state", "existing.wav"}, 1, "exists (use --force"},
        {"missing folder", {"in.wav", "-o", "gone/out.wav"}, 1, "does not exist"},
        {"out-dir is a file", {"in.wav", "--out-dir", "text.wav"}, 1, "is a file, not a folder"},
        {"damaged state", {"--state", "damaged.state", "in.wav", "-o", "out.wav"}, 1, "damaged"},
        {"state of something else", {"--state", "text.wav", "in.wav", "-o", "out.wav"}, 1, "damaged"},
        {"bits a batch's format cannot hold",
         {"--bits", "32", "--format", "flac", "in.wav", "--out-dir", "made"},
         2,
         "holds 16 or 24 bits"},
        {"two inputs, one output", {"in.wav", "./in.wav", "--out-dir", "made"}, 2, "would both write"},
        {"picture for many inputs",
         {"in.wav", "in.wav", "--out-dir", "o", "--picture", "p.png"},
         2,
         "one input"},
        {"shard past its count", {"--shard", "3/3", "in.wav", "--out-dir", "o"}, 2, "'3/3' is not K/N"},
        {"shard of nothing", {"--shard", "0/0", "in.wav", "--out-dir", "o"}, 2, "'0/0' is not K/N"},
        {"shard not a fraction", {"--shard", "1", "in.wav", "--out-dir", "o"}, 2, "'1' is not K/N"},
        {"shard of standard input", {"--shard", "0/2", "-", "-o", "o.wav"}, 2, "does not go with standard"},
        {"input list and standard input", {"--inputs", "list", "-", "-o", "o.wav"}, 2, "does not go with -"},
        {"input list and one output", {"--inputs", "list", "-o", "o.wav"}, 2, "use --out-dir DIR"},
        {"missing input list", {"--inputs", "list", "--out-dir", "o"}, 1, "cannot read the input list list"},
        {"empty input list", {"--inputs", "empty.list", "--out-dir", "o"}, 2, "the input list is empty"},
        {"folders without a folder", {"--keep-folders", "in.wav", "-o", "o.wav"}, 2, "under --out-dir"},
        {"base without folders",
         {"--base", "sub", "in.wav", "--out-dir", "o"},
         2,
         "goes with --keep-folders"},
        {"input outside the base",
         {"--keep-folders", "--base", "sub", "in.wav", "--out-dir", "o"},
         2,
         "in.wav is not inside"},
        {"skipping without files", {"--skip-existing", "in.wav", "-o", "-"}, 2, "does not go with"},
        {"merging with options", {"--merge-reports", "--jobs", "2", "a.json"}, 2, "no other option (--jobs)"},
        {"merging nothing", {"--merge-reports"}, 2, "needs the report files"},
        {"merging what is not a report", {"--merge-reports", "text.wav"}, 1, "text.wav: not a quillon-voice"},
    };

    // An MP3 whose middle is overwritten with noise.
    juce::MemoryBlock damagedMp3;
    {
        ScratchFolder dir;
        // This MP3 is decoded well enough to be written, but its bytes are then corrupted below.
        ASSERT_TRUE(writeToneWithSndfile(dir["whole.mp3"], SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 3));
        dir["whole.mp3"].loadFileAsData(damagedMp3);
        // A fixed seed makes the corrupted bytes the same on every run.
        juce::Random random(1);
        auto* bytes = static_cast<unsigned char*>(damagedMp3.getData());
        // Overwrites 4000 bytes starting a third of the way into the file. With the file's start
        // left intact, the corruption is met during decoding rather than when the file is opened.
        for (size_t i = damagedMp3.getSize() / 3; i < damagedMp3.getSize() / 3 + 4000; ++i)
            bytes[i] = (unsigned char)random.nextInt(256);
    }

    // Each case gets a fresh folder holding every fixture, so no case can see files written by
    // another.
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        ScratchFolder dir;
        // 16-bit mono, 2000 samples. This is the good input that most cases name.
        writeAudio(dir["in.wav"], 1, 2000, rate, 16, voice);
        writeAudio(dir["quad.wav"], 4, 2000, rate, 16, voice);
        dir["text.wav"].replaceWithText("not audio at all");
        writeAudio(dir["empty.wav"], 1, 0, rate, 16, voice);
        // 28 raw bytes, given an m4a name, for the CLI to identify as AAC and reject.
        dir["aac.m4a"].replaceWithData("\0\0\0\x20"
                                       "ftypM4A \0\0\0\0M4A mp42isom",
                                       28);
        const auto whole = bytesOf(dir["in.wav"]);
        // Dropping the last 500 bytes keeps the header but removes sample data it still claims.
        dir["short.wav"].replaceWithData(whole.getData(), whole.getSize() - 500);
        // A zero-byte file, unlike empty.wav, which is a valid file holding zero samples.
        dir["nothing.wav"].create();
        // 4000 Hz is below the 8000 Hz floor quoted in the expected message.
        writeAudio(dir["slow.wav"], 1, 2000, 4000.0, 16, voice);
        dir["damaged.mp3"].replaceWithData(damagedMp3.getData(), damagedMp3.getSize());
        dir["existing.wav"].replaceWithText("keep me");
        dir["empty.list"].replaceWithText("\n");
        dir["sub"].createDirectory();
        QuillonVoiceProcessor plugin;
        juce::MemoryBlock state;
        plugin.getStateInformation(state);
        // Half of a valid default state, for the "damaged state" case.
        dir["damaged.state"].replaceWithData(state.getData(), state.getSize() / 2);
        // Snapshot taken after all fixtures are in place. Any file the CLI leaves behind shows up
        // as a difference.
        const auto before = dir.names();

        CliSetup setup;
        // An empty stdin, so the "-" input case reads zero bytes.
        setup.stdinBytes = juce::MemoryBlock();
        const auto run = runCli(test.args, dir.folder, setup);
        EXPECT_EQ(run.exitCode, test.exitCode);
        // The message is matched as a substring, so wording around it may change.
        EXPECT_TRUE(run.err.contains(test.message)) << run.err;
        EXPECT_EQ(run.out, "");
        // The folder's names must be unchanged: no output and no temporary file.
        EXPECT_EQ(dir.names(), before) << "no output and no temporary file";
        // Holds for every case, including those that do not name existing.wav, so no run may
        // change it.
        EXPECT_EQ(dir["existing.wav"].loadFileAsString(), "keep me");
    }
}

// --force must replace the old text file with a complete FLAC and leave no other file behind.
TEST(Cli, ForceReplacesAnExistingOutputWhole)
{
    ScratchFolder dir;
    writeAudio(dir["in.wav"], 1, 5000, rate, 16, voice);
    dir["out.flac"].replaceWithText("old");
    // --bits 24 overrides the input's 16 bits. FLAC is one of the formats that can hold 24 bits.
    const auto run = runCli({"in.wav", "-o", "out.flac", "--force", "--bits", "24"}, dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto out = readAudio(dir["out.flac"]);
    EXPECT_EQ(out.samples.getNumSamples(), 5000);
    EXPECT_EQ(out.bits, 24);
    // Only the input and the replaced output remain: no temporary and no backup.
    EXPECT_EQ(dir.names(), juce::StringArray({"in.wav", "out.flac"}));
}

// A batch with one unreadable file still writes the good ones, then exits 1 with a count of
// failures.
TEST(Cli, BatchProcessesTheGoodFilesWhenOneIsBad)
{
    ScratchFolder dir;
    writeAudio(dir["a.wav"], 2, 9000, rate, 24, voice);
    dir["b.wav"].replaceWithText("broken");
    writeAudio(dir["c.flac"], 1, 7000, rate, 16, voice);

    // --json puts a per-file report on stdout while the errors stay on stderr.
    const auto run = runCli({"a.wav", "b.wav", "c.flac", "--out-dir", "results", "--json"}, dir.folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("b.wav: not an audio file")) << run.err;
    EXPECT_TRUE(run.err.contains("1 of 3 files failed")) << run.err;
    EXPECT_EQ(readAudio(dir["results/a.wav"]).bits, 24);
    EXPECT_EQ(readAudio(dir["results/c.flac"]).samples.getNumSamples(), 7000);
    // The results folder holds only the two successful outputs; no partial b.wav is written.
    EXPECT_EQ(listFolder(dir["results"]), juce::StringArray({"a.wav", "c.flac"}));

    // The report lists every input, in command-line order, including the failed one with ok false
    // and its error.
    const auto json = juce::JSON::parse(run.out);
    const auto* files = json["files"].getArray();
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->size(), 3);
    EXPECT_TRUE((bool)(*files)[0]["ok"]);
    EXPECT_FALSE((bool)(*files)[1]["ok"]);
    EXPECT_TRUE((*files)[1]["error"].toString().contains("b.wav"));
    EXPECT_EQ((*files)[2]["channels"], juce::var(1));
}

// The outputs must not depend on how many jobs run or on what a processor rendered earlier.
TEST(Cli, EachResultIsTheSameWhateverTheJobCount)
{
    ScratchFolder dir;
    const juce::StringArray inputs{"one.wav", "two.wav", "three.wav", "four.wav"};
    // Channel counts alternate 1, 2, 1, 2 and lengths grow by 3000 samples. The index offset of
    // 7919 * i makes each file's signal differ.
    for (int i = 0; i < inputs.size(); ++i)
        writeAudio(dir[inputs[i]], 1 + i % 2, 20000 + 3000 * i, rate, 16,
                   [i](int c, int n) { return signals::voiceLike(c, n + 7919 * i, rate); });

    // One run with a single job and one with two, each into its own folder.
    for (const auto& [jobs, folder] : {std::pair{"1", "serial"}, std::pair{"2", "parallel"}})
    {
        auto args = inputs;
        args.addArray({"--preset", "Call Rescue", "--jobs", jobs, "--out-dir", folder});
        const auto run = runCli(args, dir.folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // A file rendered alone, by a processor that rendered nothing before.
    ASSERT_EQ(runCli({"--preset", "Call Rescue", "three.wav", "-o", "alone.wav"}, dir.folder).exitCode, 0);

    // Byte equality per file between the serial and parallel runs.
    for (const auto& name : inputs)
        EXPECT_EQ(bytesOf(dir["serial/" + name]), bytesOf(dir["parallel/" + name])) << name;
    // Matching a run that rendered nothing before three.wav shows that no processor state carries
    // over from earlier files.
    EXPECT_EQ(bytesOf(dir["serial/three.wav"]), bytesOf(dir["alone.wav"]));
}

// Checks the before/after loudness report in JSON and in text, and that both measuring paths give
// the same figures.
TEST(Cli, ReportMeasuresLoudnessAndPeak)
{
    // A -20 dBFS 997 Hz sine on both channels is -20 LUFS; peak -20 dBFS.
    ScratchFolder dir;
    // Amplitude 0.1 is 20 * log10(0.1) = -20 dBFS. Six seconds at 48 kHz is 288000 samples, which
    // must come back as exactly 6.0 seconds.
    writeAudio(dir["tone.wav"], 2, (int)(6 * rate), rate, 32,
               [](int, int i) { return signals::sine(997.0, rate, i, 0.1f); });
    const auto run = runCli({"--json", "tone.wav", "-o", "out.wav"}, dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // The report for the first and only input.
    const auto report = juce::JSON::parse(run.out)["files"][0];
    EXPECT_NEAR((double)report["before"]["integratedLufs"], -20.0, 0.1);
    EXPECT_NEAR((double)report["before"]["peakDbfs"], -20.0, 0.05);
    // A steady tone barely changes in loudness, so its range stays near 0 LU.
    EXPECT_NEAR((double)report["before"]["loudnessRangeLu"], 0.0, 0.5);
    EXPECT_TRUE(report["after"]["integratedLufs"].isDouble());
    EXPECT_EQ((double)report["seconds"], 6.0);
    EXPECT_EQ(report["outOfRangeSamples"], juce::var(0));
    EXPECT_EQ(report["warnings"].size(), 0);

    // Measured beside the processing (spare cores) or in line with it (--jobs 1), the figures agree.
    const auto inline1 =
        runCli({"--json", "--jobs", "1", "--force", "tone.wav", "-o", "out.wav"}, dir.folder);
    // The whole JSON text must match between one job and two, so the measurement path must not
    // change any figure.
    const auto beside = runCli({"--json", "--jobs", "2", "--force", "tone.wav", "-o", "out.wav"}, dir.folder);
    EXPECT_EQ(inline1.out, beside.out);

    // The text report shows the same figures.
    const auto text = runCli({"tone.wav", "-o", "out2.wav"}, dir.folder);
    // The text report rounds to one decimal place.
    EXPECT_TRUE(text.out.contains("-20.0 LUFS")) << text.out;
    EXPECT_TRUE(text.out.contains("-20.0 dBFS")) << text.out;
    EXPECT_FALSE(text.out.contains("warning")) << text.out;
}

// Not-finite samples, and samples above +60 dBFS, become silence and are counted. The report and
// the warning give the count.
TEST(Cli, SamplesOutOfRangeRenderAsSilenceWithAWarning)
{
    // On the right channel of speech; +-1000 (+60 dBFS) itself is still audio.
    const float infinity = std::numeric_limits<float>::infinity();
    // Seven out-of-range entries, hence the 7 in the warning. 2000 is above the limit, since 20 *
    // log10(2000) is about 66 dBFS.
    const std::map<int, float> outOfRange{{3000, 1e30f},     {3001, -1e30f},     {9000, std::nanf("")},
                                          {12000, infinity}, {15000, -infinity}, {20000, 2000.0f},
                                          {20001, -2000.0f}};
    // 1000 is exactly +60 dBFS, so these samples stay audio and are not counted.
    const std::map<int, float> atTheLimit{{25000, 1000.0f}, {25001, -1000.0f}};
    const auto input = [&](int c, int i)
    {
        if (c == 1 && outOfRange.count(i) > 0)
            return outOfRange.at(i);
        if (c == 1 && atTheLimit.count(i) > 0)
            return atTheLimit.at(i);
        return voice(c, i);
    };
    // The text report and the JSON warnings must carry this exact sentence.
    const juce::String warning =
        "7 samples were out of range (not finite, or above +60 dBFS) and rendered as silence";

    // With the processor's power off, the output is the input as the processor got it.
    for (const bool power : {true, false})
    {
        // Both power settings go through the same checks. Only power off also checks the samples
        // themselves.
        SCOPED_TRACE(power ? "power on" : "power off");
        ScratchFolder dir;
        const int length = (int)rate;
        // One second of stereo at 32-bit float, so infinities and NaN are stored as they are.
        writeAudio(dir["in.wav"], 2, length, rate, 32, input);
        ProcessorFixture fixture;
        // The power setting reaches the CLI only through the saved state file.
        fixture.set("power", power ? 1.0f : 0.0f);
        juce::MemoryBlock state;
        fixture.processor->getStateInformation(state);
        dir["settings.state"].replaceWithData(state.getData(), state.getSize());

        const juce::StringArray args{"--state", "settings.state", "in.wav", "-o", "out.wav"};
        const auto text = runCli(args, dir.folder);
        ASSERT_EQ(text.exitCode, 0) << text.err;
        // Three spaces follow "warning" in the text layout.
        EXPECT_TRUE(text.out.contains("warning   " + warning)) << text.out;

        auto jsonArgs = args;
        jsonArgs.addArray({"--json", "--force"});
        // --force is needed because the text run already wrote out.wav.
        const auto json = runCli(jsonArgs, dir.folder);
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const auto report = juce::JSON::parse(json.out)["files"][0];
        EXPECT_EQ(report["outOfRangeSamples"], juce::var(7));
        EXPECT_EQ(report["warnings"][0].toString(), warning);

        const auto out = readAudio(dir["out.wav"]).samples;
        ASSERT_EQ(out.getNumSamples(), length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                // With power on or off, no output sample may be infinite or NaN.
                ASSERT_TRUE(std::isfinite(out.getSample(c, i))) << "channel " << c << ", sample " << i;
                if (!power)
                {
                    // With power off, the only change is that out-of-range samples on channel 1
                    // become 0. Every other sample, including ±1000, passes unchanged.
                    ASSERT_EQ(out.getSample(c, i), c == 1 && outOfRange.count(i) > 0 ? 0.0f : input(c, i))
                        << "channel " << c << ", sample " << i;
                }
            }
    }
}

// Checks the picture's pixel size and that both spectrogram panels hold varied colours.
TEST(Cli, PictureHasItsSizeAndShowsBothSpectrograms)
{
    ScratchFolder dir;
    // A lossy Ogg input. The 24 bits checked below come from the default used for lossy inputs.
    writeAudio(dir["in.ogg"], 2, (int)(2 * rate), rate, 16, voice);
    const auto run =
        runCli({"--preset", "Max Cleanup", "in.ogg", "-o", "out.wav", "--picture", "pic.png"}, dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readAudio(dir["out.wav"]).bits, 24) << "24 bits for lossy input";

    const auto image = juce::ImageFileFormat::loadFrom(dir["pic.png"]);
    ASSERT_TRUE(image.isValid());
    // The picture is 1280 by 800 pixels.
    EXPECT_EQ(image.getWidth(), 1280);
    EXPECT_EQ(image.getHeight(), 800);

    // Both spectrogram panels hold many colours, not a flat fill.
    for (int top : {120, 460})
    {
        // Distinct ARGB values, so a flat or two-tone fill would give very few.
        std::set<juce::uint32> colours;
        // A 5-pixel grid over 250 rows and 1000 columns samples 50 by 200, or 10000 pixels. More
        // than 200 distinct colours are required.
        for (int y = top; y < top + 250; y += 5)
            for (int x = 80; x < 1080; x += 5)
                colours.insert(image.getPixelAt(x, y).getARGB());
        EXPECT_GT(colours.size(), 200u) << "panel at y " << top;
    }
}

// Writing into a folder the process cannot write to must exit 1, name the folder, and leave it
// unchanged.
TEST(Cli, FolderWithoutWritePermissionFailsCleanly)
{
    ScratchFolder dir;
    writeAudio(dir["in.wav"], 1, 2000, rate, 16, voice);
    // Permissions do not bind root: there, a file system that takes no new files stands in.
    const bool root = ::geteuid() == 0;
    // For root, /proc stands in as a place where no new file can be made.
    const auto locked = root ? juce::File("/proc") : dir["locked"];
    if (!root)
    {
        // 0555 removes write permission on the folder for every user.
        locked.createDirectory();
        ::chmod(locked.getFullPathName().toRawUTF8(), 0555);
    }
    // Snapshot used to show that the failed run created nothing in the folder.
    const auto before = listFolder(locked);
    const auto run = runCli({"in.wav", "-o", locked.getChildFile("out.wav").getFullPathName()}, dir.folder);
    EXPECT_EQ(run.exitCode, 1);
    // The message names the folder, not the output file.
    EXPECT_TRUE(run.err.contains("cannot write in " + locked.getFullPathName())) << run.err;
    if (!root)
    {
        // Write permission is restored afterwards so the scratch folder can be removed.
        EXPECT_EQ(listFolder(locked), before);
        ::chmod(locked.getFullPathName().toRawUTF8(), 0755);
    }
}

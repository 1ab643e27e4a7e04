#include "CliHarness.h"
#include "SoundFileFixtures.h"
#include "TestSignals.h"
#include "audio/AudioInput.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <set>

#include "compat/FrameworkCompat.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 6;

struct Signal
{
    const char* name;
    float (*sample)(int channel, int index);
};

const Signal speechAndNoise[] = {
    {"quiet speech", [](int c, int i) { return 0.06f * signals::voiceLike(c, i, rate); }},
    {"loud speech", [](int c, int i) { return 0.95f * signals::voiceLike(c, i, rate); }},
    {"dense noise", [](int c, int i)
     { return 0.7f * signals::hashNoise((std::uint32_t)(i * 2 + c)) + 0.2f * std::sin(0.05f * (float)i); }},
};

// What libebur128 makes of a written file: integrated loudness and true peak.
struct Measured
{
    double lufs = 0.0;
    double truePeakDb = 0.0;
    int channels = 0;
    double rate = 0.0;
    juce::int64 length = 0;
};

Measured measure(const juce::File& file)
{
    AudioInput input(file.getFileName(), file);
    Measured m;
    m.channels = input.channels();
    m.rate = input.sampleRate();
    auto* state =
        ebur128_init((unsigned)m.channels, (unsigned long)m.rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    juce::AudioBuffer<float> block(m.channels, 4096);
    std::vector<float> interleaved;
    while (const int n = input.read(block, 0, 4096))
    {
        interleaved.resize((size_t)(n * m.channels));
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < m.channels; ++c)
                interleaved[(size_t)(i * m.channels + c)] = block.getSample(c, i);
        ebur128_add_frames_float(state, interleaved.data(), (size_t)n);
        m.length += n;
    }
    ebur128_loudness_global(state, &m.lufs);
    double peak = 0.0;
    for (int c = 0; c < m.channels; ++c)
    {
        double p = 0.0;
        ebur128_true_peak(state, (unsigned)c, &p);
        peak = std::max(peak, p);
    }
    m.truePeakDb = 20.0 * std::log10(peak);
    ebur128_destroy(&state);
    return m;
}

void writeSignal(const juce::File& file, int channels, const Signal& signal, double atRate = rate)
{
    writeAudio(file, channels, (int)(seconds * atRate), atRate, 24,
               [&](int c, int i) { return signal.sample(c, i); });
}
} // namespace

// Each target on each kind of material, mono and stereo: the written file lies within 0.5 LU of
// the target and under its true-peak ceiling, measured on the file by libebur128.
TEST(CliDelivery, EveryTargetIsMetOnTheWrittenFile)
{
    struct Target
    {
        const char* name;
        double stereo;
        double mono;
    };
    const Target targets[] = {
        {"podcast", -16.0, -19.0}, {"ebu-r128", -23.0, -23.0}, {"streaming", -14.0, -14.0}};
    for (const auto& signal : speechAndNoise)
        for (const int channels : {1, 2})
        {
            ScratchFolder dir;
            writeSignal(dir["in.wav"], channels, signal);
            for (const auto& target : targets)
            {
                SCOPED_TRACE(juce::String(signal.name) + ", " + juce::String(channels) + " ch, " +
                             target.name);
                const auto run =
                    runCli({"in.wav", "-o", "out.wav", "--force", "--target", target.name}, dir.folder);
                ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
                EXPECT_TRUE(run.out.contains(juce::String("target    ") + target.name + ": met")) << run.out;
                const auto m = measure(dir["out.wav"]);
                EXPECT_NEAR(m.lufs, channels == 1 ? target.mono : target.stereo, 0.5);
                EXPECT_LE(m.truePeakDb, -1.0);
                EXPECT_EQ(m.length, seconds * (juce::int64)rate);
            }
        }
}

// Lossy outputs are checked after decoding: the encoder's own overshoot is taken back. What goes
// to standard output is what was checked.
TEST(CliDelivery, LossyOutputsMeetTheTargetWhenDecoded)
{
    ScratchFolder dir;
    writeSignal(dir["in.wav"], 2, speechAndNoise[2]);
    for (const char* extension : {"flac", "ogg", "opus", "mp3"})
        for (const bool toStdout : {false, true})
        {
            SCOPED_TRACE(juce::String(extension) + (toStdout ? " to standard output" : ""));
            const auto name = juce::String("out.") + extension;
            juce::StringArray args{"in.wav", "--target", "streaming", "-o"};
            args.addArray(toStdout ? juce::StringArray{"-", "--format", extension} : juce::StringArray{name});
            const auto run = runCli(args, dir.folder);
            ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
            if (toStdout)
                dir[name].replaceWithData(run.outBytes.getData(), run.outBytes.getSize());
            const auto m = measure(dir[name]);
            EXPECT_NEAR(m.lufs, -14.0, 0.5);
            EXPECT_LE(m.truePeakDb, -1.0);
            EXPECT_EQ(m.length, seconds * (juce::int64)rate);
        }
}

// Without a target too, a lossy output is measured decoded, and where the decoded file would clip
// it is encoded again, lower: "Radio Punch" with Output at +10 dB went out peaking over full scale.
TEST(CliDelivery, LossyOutputsWithoutATargetDoNotClipWhenDecoded)
{
    ScratchFolder dir;
    writeSignal(dir["in.wav"], 2, speechAndNoise[2]);
    for (const char* extension : {"ogg", "opus", "mp3"})
        for (const bool toStdout : {false, true})
        {
            SCOPED_TRACE(juce::String(extension) + (toStdout ? " to standard output" : ""));
            const auto name = juce::String("out.") + extension;
            juce::StringArray args{"in.wav", "--preset", "Radio Punch", "--out", "10", "--json", "-o"};
            args.addArray(toStdout ? juce::StringArray{"-", "--format", extension} : juce::StringArray{name});
            const auto run = runCli(args, dir.folder);
            ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
            if (toStdout)
                dir[name].replaceWithData(run.outBytes.getData(), run.outBytes.getSize());
            const auto report = juce::JSON::parse(toStdout ? run.err : run.out)["files"][0];
            ASSERT_TRUE(report.isObject()) << run.out << run.err;
            ASSERT_EQ(report["warnings"].size(), 1) << juce::JSON::toString(report);

            AudioInput decoded(name, dir[name]);
            juce::AudioBuffer<float> block(decoded.channels(), 4096);
            float peak = 0.0f;
            while (const int n = readFully(decoded, block, 4096))
                for (int c = 0; c < block.getNumChannels(); ++c)
                    peak = std::max(peak, block.getMagnitude(c, 0, n));
            const double peakDb = 20.0 * std::log10(peak);
            EXPECT_LE(peakDb, 0.0);
            EXPECT_NEAR((double)report["after"]["peakDbfs"], peakDb, 0.01)
                << "the report gives the decoded peak";
            EXPECT_TRUE(report["warnings"][0].toString().contains("would clip: it was encoded again"))
                << juce::JSON::toString(report["warnings"]);
        }
}

// Audio that has no level to set (silence, hiss under -70 dB) is left as it is, and the report
// says why the target is missed.
TEST(CliDelivery, SilenceAndHissAreNotBoosted)
{
    ScratchFolder dir;
    writeAudio(dir["silence.wav"], 1, 48000, rate, 16, [](int, int) { return 0.0f; });
    writeAudio(dir["hiss.wav"], 1, 96000, rate, 24,
               [](int, int i) { return 0.0002f * signals::hashNoise((std::uint32_t)i); });
    for (const char* input : {"silence.wav", "hiss.wav"})
        for (const char* target : {"podcast", "audiobook"})
        {
            SCOPED_TRACE(juce::String(input) + " " + target);
            const auto run =
                runCli({input, "-o", "out.wav", "--force", "--target", target, "--json"}, dir.folder);
            EXPECT_EQ(run.exitCode, 1);
            const auto delivery = juce::JSON::parse(run.out)["files"][0]["delivery"];
            EXPECT_EQ((double)delivery["gainDb"], 0.0);
            EXPECT_TRUE(delivery["note"].toString().contains("cannot be set")) << run.out;
        }
}

// A target out of reach within the limiter's cap: the ceiling still holds, the report says by how
// much the level falls short, and the file counts as a miss.
TEST(CliDelivery, ATargetBeyondTheLimitingCapIsReportedAsMissed)
{
    ScratchFolder dir;
    writeSignal(dir["in.wav"], 2, speechAndNoise[1]);
    const auto run =
        runCli({"in.wav", "-o", "out.wav", "--loudness", "-6", "--max-limiting", "2", "--json"}, dir.folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("1 of 1 file missed the target")) << run.err;
    const auto json = juce::JSON::parse(run.out)["files"][0]["delivery"];
    EXPECT_FALSE((bool)json["met"]);
    EXPECT_GT((double)json["shortfallDb"], 1.0);
    EXPECT_LE((double)json["limitingDb"], 2.05);
    const auto m = measure(dir["out.wav"]);
    EXPECT_LE(m.truePeakDb, -1.0);
    EXPECT_LT(m.lufs, -6.5);
}

// The audiobook target sets the RMS level and then checks each rule on the written file.
TEST(CliDelivery, AudiobookReportsEachRule)
{
    ScratchFolder dir;
    writeSignal(dir["in.wav"], 1, speechAndNoise[0]);
    const auto run = runCli({"in.wav", "-o", "out.flac", "--target", "audiobook", "--json"}, dir.folder);
    const auto delivery = juce::JSON::parse(run.out)["files"][0]["delivery"];
    const auto* checks = delivery["checks"].getArray();
    ASSERT_NE(checks, nullptr) << run.out << run.err;
    ASSERT_EQ(checks->size(), 3);
    EXPECT_TRUE((bool)(*checks)[0]["met"]) << "RMS -23 to -18 dB";
    EXPECT_TRUE((bool)(*checks)[1]["met"]) << "peak at most -3 dB";
    const bool quietEnough = (*checks)[2]["met"];
    EXPECT_EQ(run.exitCode, quietEnough ? 0 : 1);
    const auto after = juce::JSON::parse(run.out)["files"][0]["after"];
    EXPECT_NEAR((double)after["rmsDbfs"], -20.0, 0.5);
    EXPECT_LE((double)after["truePeakDbtp"], -3.0);
}

// --rate resamples after the processing; Opus and MP3 take a rate they hold by themselves and the
// report says so; the length scales with the rate.
TEST(CliDelivery, RatesChangeWhereAskedOrWhereTheFormatNeedsIt)
{
    ScratchFolder dir;
    writeSignal(dir["in.wav"], 2, speechAndNoise[1], 44100.0);
    const juce::int64 length = (juce::int64)seconds * 44100;
    struct Case
    {
        juce::StringArray args;
        const char* output;
        double rate;
    };
    const Case cases[] = {
        {{"--rate", "16000"}, "out.wav", 16000.0},
        {{}, "out.opus", 48000.0},
        {{"--rate", "24000"}, "low.opus", 24000.0},
        {{}, "out.mp3", 44100.0},
        {{"--rate", "96000", "--target", "podcast", "--picture", "high.png"}, "high.flac", 96000.0},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.output);
        auto args = test.args;
        args.addArray({"in.wav", "-o", test.output});
        const auto run = runCli(args, dir.folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto m = measure(dir[test.output]);
        EXPECT_EQ(m.rate, test.rate);
        EXPECT_EQ(m.length, (juce::int64)std::llround((double)length * test.rate / 44100.0));
        EXPECT_EQ(run.out.contains("resampled to " + juce::String((int)test.rate) + " Hz"),
                  !compat::exactlyEqual(test.rate, 44100.0));
    }
}

// Tags go from input to output, --tag adds and replaces, keys the output cannot hold are named,
// and a broadcast chunk's time reference follows the rate.
TEST(CliDelivery, TagsAndTheBroadcastChunkCarryOver)
{
    ScratchFolder dir;
    {
        SNDFILE* file = openForWriting(dir["in.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000);
        ASSERT_NE(file, nullptr);
        SF_BROADCAST_INFO bext{};
        std::strcpy(bext.description, "interview take 3");
        bext.time_reference_low = 48000u * 3600u; // an hour after midnight
        ASSERT_EQ(sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof(bext)), SF_TRUE);
        sf_set_string(file, SF_STR_TITLE, "Episode 12");
        sf_set_string(file, SF_STR_ARTIST, "The Host");
        std::vector<short> audio(48000);
        for (size_t i = 0; i < audio.size(); ++i)
            audio[i] = (short)(8000.0f * signals::voiceLike(0, (int)i, rate));
        sf_writef_short(file, audio.data(), (sf_count_t)audio.size());
        sf_close(file);
    }

    const auto run = runCli({"in.wav", "-o", "out.wav", "--rate", "24000", "--tag",
                             "title=Episode 12 (clean)", "--tag", "album=Season 2", "--tag", "mood=calm"},
                            dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.contains("--tag mood: not a tag")) << run.out;
    AudioInput out("out.wav", dir["out.wav"]);
    EXPECT_EQ(out.tags().text.at("title"), "Episode 12 (clean)");
    EXPECT_EQ(out.tags().text.at("artist"), "The Host");
    EXPECT_EQ(out.tags().text.at("album"), "Season 2");
    ASSERT_TRUE(out.tags().broadcast.has_value());
    EXPECT_STREQ(out.tags().broadcast->description, "interview take 3");
    EXPECT_EQ(out.tags().broadcast->time_reference_low, 24000u * 3600u);

    const auto aiff = runCli({"in.wav", "-o", "out.aiff", "--tag", "album=Season 2"}, dir.folder);
    ASSERT_EQ(aiff.exitCode, 0) << aiff.err;
    EXPECT_TRUE(aiff.out.contains("AIFF files keep no album tag")) << aiff.out;
    EXPECT_EQ(AudioInput("out.aiff", dir["out.aiff"]).tags().text.at("artist"), "The Host");

    // An MP3's tags come through standard input too.
    ASSERT_EQ(runCli({"in.wav", "-o", "out.mp3"}, dir.folder).exitCode, 0);
    CliSetup mp3In;
    mp3In.stdinBytes = bytesOf(dir["out.mp3"]);
    ASSERT_EQ(runCli({"-", "-o", "back.flac"}, dir.folder, mp3In).exitCode, 0);
    EXPECT_EQ(AudioInput("back.flac", dir["back.flac"]).tags().text.at("title"), "Episode 12");
}

// Standard input and output: a WAV streamed in (sizes unknown, as pipes leave them), FLAC spooled,
// audio out with reports on standard error; the samples are those of the same render from files.
TEST(CliDelivery, PipesCarryTheSameSamplesAsFiles)
{
    ScratchFolder dir;
    writeAudio(dir["in.wav"], 2, 30000, rate, 16,
               [](int c, int i) { return signals::voiceLike(c, i, rate); });
    writeAudio(dir["in.flac"], 2, 30000, rate, 16,
               [](int c, int i) { return signals::voiceLike(c, i, rate); });
    ASSERT_EQ(runCli({"in.wav", "-o", "file.wav"}, dir.folder).exitCode, 0);
    const auto expected = readAudio(dir["file.wav"]).samples;

    auto piped = bytesOf(dir["in.wav"]);
    std::memset(static_cast<char*>(piped.getData()) + 4, 0xff, 4);  // RIFF size unknown
    std::memset(static_cast<char*>(piped.getData()) + 40, 0xff, 4); // data size unknown
    CliSetup wavIn;
    wavIn.stdinBytes = piped;
    const auto wav = runCli({"-", "-o", "-", "--json"}, dir.folder, wavIn);
    ASSERT_EQ(wav.exitCode, 0) << wav.err;
    EXPECT_TRUE(juce::JSON::parse(wav.err.fromFirstOccurrenceOf("{", true, false))["files"].isArray())
        << wav.err;
    const auto* header = static_cast<const unsigned char*>(wav.outBytes.getData());
    ASSERT_GT(wav.outBytes.getSize(), 44u);
    EXPECT_EQ(std::memcmp(header,
                          "RIFF\xff\xff\xff\xff"
                          "WAVE",
                          12),
              0)
        << "sizes unknown, as pipes' writers do";
    dir["streamed.wav"].replaceWithData(wav.outBytes.getData(), wav.outBytes.getSize());
    AudioInput streamed("streamed.wav", dir["streamed.wav"]);
    juce::AudioBuffer<float> back(2, 40000);
    int got = 0;
    while (const int n = streamed.read(back, got, 4096))
        got += n;
    ASSERT_EQ(got, expected.getNumSamples());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(
            std::memcmp(back.getReadPointer(c), expected.getReadPointer(c), sizeof(float) * (size_t)got), 0);

    CliSetup flacIn;
    flacIn.stdinBytes = bytesOf(dir["in.flac"]);
    const auto flac = runCli({"-", "-o", "spooled.wav"}, dir.folder, flacIn);
    ASSERT_EQ(flac.exitCode, 0) << flac.err;
    const auto spooled = readAudio(dir["spooled.wav"]).samples;
    ASSERT_EQ(spooled.getNumSamples(), expected.getNumSamples());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(spooled.getReadPointer(c), expected.getReadPointer(c),
                              sizeof(float) * (size_t)spooled.getNumSamples()),
                  0);

    CliSetup closed;
    closed.stdoutClosed = true;
    EXPECT_EQ(runCli({"in.wav", "-o", "-", "--format", "flac"}, dir.folder, closed).exitCode, 141);

    // RF64 needs seeking and is kept whole first; a WAV that ends before its header says is refused.
    ASSERT_EQ(runCli({"in.wav", "-o", "in.rf64", "--force"}, dir.folder).exitCode, 0);
    CliSetup rf64In;
    rf64In.stdinBytes = bytesOf(dir["in.rf64"]);
    ASSERT_EQ(runCli({"-", "-o", "rf64.wav"}, dir.folder, rf64In).exitCode, 0);
    EXPECT_EQ(readAudio(dir["rf64.wav"]).samples.getNumSamples(), expected.getNumSamples());
    CliSetup cutIn;
    cutIn.stdinBytes = bytesOf(dir["in.wav"]);
    cutIn.stdinBytes->setSize(cutIn.stdinBytes->getSize() - 4000);
    const auto cut = runCli({"-", "-o", "cut.wav"}, dir.folder, cutIn);
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_TRUE(cut.err.contains("-: damaged or cut short")) << cut.err;
    EXPECT_FALSE(dir["cut.wav"].exists());
}

// With -o - and --json, standard error holds the JSON document alone, warnings and misses in it.
TEST(CliDelivery, JsonOnStandardErrorStaysValid)
{
    ScratchFolder dir;
    writeSignal(dir["in.wav"], 1, speechAndNoise[1]);
    const auto run = runCli(
        {"in.wav", "-o", "-", "--json", "--tag", "mood=calm", "--loudness", "-6", "--max-limiting", "1"},
        dir.folder);
    EXPECT_EQ(run.exitCode, 1);
    juce::var json;
    ASSERT_TRUE(juce::JSON::parse(run.err, json).wasOk()) << run.err;
    const auto file = json["files"][0];
    EXPECT_FALSE((bool)file["delivery"]["met"]);
    EXPECT_TRUE(juce::JSON::toString(file["warnings"]).contains("--tag mood")) << run.err;
}

// --bitrate gives MP3 a constant bitrate (192 kbps at 44.1 kHz, as audiobook shops ask), Opus its
// target and Ogg Vorbis its average; --quality sets the variable bitrate of all three lossy
// formats, higher for higher.
TEST(CliDelivery, EncodersTakeABitrateOrAQuality)
{
    ScratchFolder dir;
    writeSignal(dir["in.wav"], 2, speechAndNoise[2], 44100.0);
    auto kbpsOf = [&](const juce::String& name)
    { return (double)dir[name].getSize() * 8.0 / seconds / 1000.0; };
    const struct
    {
        const char* name;
        int kbps;
        double tolerance;
    } bitrates[] = {
        {"out.mp3", 192, 0.02}, {"out.mp3", 64, 0.02}, {"out.opus", 48, 0.15}, {"out.ogg", 96, 0.15}};
    for (const auto& test : bitrates)
    {
        SCOPED_TRACE(juce::String(test.name) + " at " + juce::String(test.kbps));
        const auto run =
            runCli({"in.wav", "-o", test.name, "--force", "--bitrate", juce::String(test.kbps)}, dir.folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NEAR(kbpsOf(test.name), test.kbps, test.kbps * test.tolerance);
        AudioInput written(test.name, dir[test.name]);
        juce::AudioBuffer<float> block(written.channels(), 4096);
        juce::int64 frames = 0;
        while (const int n = written.read(block, 0, 4096))
            frames += n;
        EXPECT_EQ(frames, std::llround(seconds * written.sampleRate()));
    }
    const auto tooHigh =
        runCli({"in.wav", "-o", "low.ogg", "--rate", "8000", "--bitrate", "256"}, dir.folder);
    EXPECT_EQ(tooHigh.exitCode, 1);
    EXPECT_TRUE(tooHigh.err.contains("Ogg Vorbis cannot be encoded at 256 kbps for 8000 Hz")) << tooHigh.err;
    EXPECT_FALSE(dir["low.ogg"].exists());
    for (const char* name : {"out.mp3", "out.opus", "out.ogg"})
    {
        SCOPED_TRACE(name);
        double sizes[2] = {};
        for (const int quality : {2, 9})
        {
            const auto run =
                runCli({"in.wav", "-o", name, "--force", "--quality", juce::String(quality)}, dir.folder);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            sizes[quality == 9] = kbpsOf(name);
        }
        EXPECT_GT(sizes[1], sizes[0] * 1.3);
    }
}

// Standard output into a file: the file is written whole, tags included, and no warning says
// that a pipe lost them.
TEST(CliDelivery, StandardOutputIntoAFileKeepsTheTags)
{
    ScratchFolder dir;
    writeSignal(dir["in.wav"], 1, speechAndNoise[0]);
    for (const char* extension : {"wav", "flac", "mp3"})
    {
        SCOPED_TRACE(extension);
        const auto name = juce::String("out.") + extension;
        CliSetup setup;
        setup.stdoutFile = dir[name];
        const auto run =
            runCli({"in.wav", "-o", "-", "--format", extension, "--tag", "title=Take one", "--json"},
                   dir.folder, setup);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto report = juce::JSON::parse(run.err)["files"][0];
        EXPECT_EQ(report["warnings"].size(), 0) << juce::JSON::toString(report["warnings"]);
        AudioInput written(name, dir[name]);
        EXPECT_EQ(written.tags().text.at("title"), "Take one");
    }
}

// What a library prints on its own (the MP3 decoder's complaint about an MP3 cut short) reaches
// neither the terminal under --quiet nor the JSON on standard error: it is one of the warnings.
TEST(CliDelivery, LibraryMessagesBecomeWarnings)
{
    ScratchFolder dir;
    ASSERT_TRUE(writeToneWithSndfile(dir["full.mp3"], SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2));
    juce::MemoryBlock bytes;
    dir["full.mp3"].loadFileAsData(bytes);
    dir["cut.mp3"].replaceWithData(bytes.getData(), bytes.getSize() * 7 / 10);

    const auto quiet = runCli({"-q", "cut.mp3", "-o", "quiet.wav"}, dir.folder);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    const auto run = runCli({"cut.mp3", "-o", "-", "--json"}, dir.folder);
    EXPECT_EQ(run.exitCode, 0);
    juce::var json;
    ASSERT_TRUE(juce::JSON::parse(run.err, json).wasOk()) << run.err;
    EXPECT_TRUE(juce::JSON::toString(json["files"][0]["warnings"]).contains("a library said: Warning: Xing"))
        << run.err;
}

// A batch keeps each input's format, told by its content: Opus in a .ogg stays Opus, AIFC
// becomes AIFF, and AU, which is read but not written, becomes WAV.
TEST(CliDelivery, BatchOutputsKeepTheInputsFormatByContent)
{
    ScratchFolder dir;
    writeAudio(dir["voice.wav"], 1, 20000, rate, 16,
               [](int c, int i) { return signals::voiceLike(c, i, rate); });
    ASSERT_EQ(runCli({"voice.wav", "-o", "opus.opus"}, dir.folder).exitCode, 0);
    ASSERT_TRUE(dir["opus.opus"].moveFileTo(dir["opus.ogg"]));
    ASSERT_EQ(runCli({"voice.wav", "-o", "aifc.aiff"}, dir.folder).exitCode, 0);
    ASSERT_TRUE(dir["aifc.aiff"].moveFileTo(dir["aifc.aifc"]));
    {
        SNDFILE* file = openForWriting(dir["sun.au"], SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, 48000);
        ASSERT_NE(file, nullptr);
        std::vector<short> audio(20000, 1000);
        sf_writef_short(file, audio.data(), (sf_count_t)audio.size());
        sf_close(file);
    }
    const auto run = runCli({"opus.ogg", "aifc.aifc", "sun.au", "--out-dir", "made"}, dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(listFolder(dir["made"]), juce::StringArray({"aifc.aiff", "opus.opus", "sun.wav"}));
    EXPECT_EQ(AudioInput("opus.opus", dir["made/opus.opus"]).formatName(), "Ogg Opus");
}

// --analyze measures, draws the input if asked, and writes no audio.
TEST(CliDelivery, AnalyzeReportsTheInputAndWritesNothing)
{
    ScratchFolder dir;
    writeSignal(dir["in.wav"], 2, speechAndNoise[1]);
    const auto run = runCli({"--analyze", "in.wav", "--json", "--picture", "in.png"}, dir.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto file = juce::JSON::parse(run.out)["files"][0];
    EXPECT_TRUE(file["after"].isVoid());
    EXPECT_NEAR((double)file["before"]["integratedLufs"], measure(dir["in.wav"]).lufs, 0.05);
    EXPECT_NEAR((double)file["before"]["truePeakDbtp"], measure(dir["in.wav"]).truePeakDb, 0.05);
    EXPECT_EQ(dir.names(), juce::StringArray({"in.png", "in.wav"}));
    EXPECT_TRUE(juce::ImageFileFormat::loadFrom(dir["in.png"]).isValid());
}

namespace
{
constexpr double phraseSeconds = 2.0;
constexpr double pauseSeconds = 1.0;

// Phrases of voice with pauses of room tone between them, the room tone at `roomToneDb` RMS.
float narration(int channel, int index, double roomToneDb)
{
    const double inPeriod = std::fmod(index / rate, phraseSeconds + pauseSeconds);
    const float roomTone = (float)(std::pow(10.0, roomToneDb / 20.0) * std::sqrt(3.0)) *
                           signals::hashNoise((std::uint32_t)index * 5u + 1u);
    return roomTone + (inPeriod < phraseSeconds ? signals::voiceLike(channel, index, rate) : 0.0f);
}

// The levels of the 500 ms stretches well inside the pauses, in dBFS.
std::vector<double> pauseLevels(const juce::File& file)
{
    AudioInput input(file.getFileName(), file);
    juce::AudioBuffer<float> all(1, (int)input.length());
    EXPECT_EQ(readFully(input, all, all.getNumSamples()), all.getNumSamples());
    std::vector<double> levels;
    const int window = (int)(0.5 * rate);
    for (double start = phraseSeconds + 0.2; start + 0.5 + 0.2 <= all.getNumSamples() / rate;
         start += phraseSeconds + pauseSeconds)
    {
        const float rms = all.getRMSLevel(0, (int)(start * rate), window);
        levels.push_back(20.0 * std::log10(std::max(rms, 1.0e-10f)));
    }
    return levels;
}
} // namespace

// Room tone too loud for an audiobook, with the noise remover off: the pauses are lowered until the
// noise floor passes, evenly and never into silence; the voice's level still meets the rule.
TEST(CliDelivery, AudiobookPausesAreLoweredWhereTheRoomToneIsTooLoud)
{
    ScratchFolder dir;
    writeAudio(dir["in.wav"], 1, (int)(15 * rate), rate, 24,
               [](int c, int i) { return narration(c, i, -45.0); });
    const auto run =
        runCli({"in.wav", "-o", "out.wav", "--target", "audiobook", "--denoise=0", "--json"}, dir.folder);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto file = juce::JSON::parse(run.out)["files"][0];
    EXPECT_EQ((int)file["denoisePercent"], 0);
    EXPECT_GT((double)file["delivery"]["expansionDb"], 10.0);
    EXPECT_LE((double)file["after"]["noiseFloorDbfs"], -60.0);
    const auto levels = pauseLevels(dir["out.wav"]);
    ASSERT_GE(levels.size(), 4u);
    const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LE(*loudest - *quietest, 3.0);
    EXPECT_GT(*quietest, -90.0);
}

// --denoise takes an amount only after "=", --target audiobook turns it on unless told otherwise,
// and the report says how much ran.
TEST(CliDelivery, DenoiseAmountsAndTheirReport)
{
    ScratchFolder dir;
    writeAudio(dir["in.wav"], 1, (int)(3 * rate), rate, 24,
               [](int c, int i) { return narration(c, i, -50.0); });
    const struct
    {
        juce::StringArray options;
        int exitCode;
        juce::var percent; // in the report
    } cases[] = {
        {{}, 0, {}},
        {{"--denoise"}, 0, 100},
        {{"--denoise=40"}, 0, 40},
        {{"--denoise=40%"}, 0, 40},
        {{"--target", "ebu-r128", "--denoise=0"}, 0, 0},
        {{"--denoise=101"}, 2, {}},
        {{"--denoise=some"}, 2, {}},
        {{"--analyze", "--denoise"}, 2, {}},
    };
    for (const auto& c : cases)
    {
        juce::StringArray args{"in.wav", "--json", "-f"};
        if (!c.options.contains("--analyze"))
            args.addArray({"-o", "out.wav"});
        args.addArray(c.options);
        const auto run = runCli(args, dir.folder);
        EXPECT_EQ(run.exitCode, c.exitCode) << args.joinIntoString(" ") << "\n" << run.err;
        if (c.exitCode == 0)
        {
            EXPECT_EQ(juce::JSON::parse(run.out)["files"][0]["denoisePercent"], c.percent)
                << args.joinIntoString(" ");
        }
    }
    // An amount of 0 is no remover at all: the same bytes as without the option.
    runCli({"in.wav", "-o", "plain.wav"}, dir.folder);
    runCli({"in.wav", "-o", "none.wav", "--denoise=0"}, dir.folder);
    juce::MemoryBlock plain, none;
    dir["plain.wav"].loadFileAsData(plain);
    dir["none.wav"].loadFileAsData(none);
    EXPECT_TRUE(plain.getSize() > 0 && plain == none);
    const auto book = runCli({"in.wav", "-o", "book.wav", "--target", "audiobook", "--json"}, dir.folder);
    EXPECT_EQ((int)juce::JSON::parse(book.out)["files"][0]["denoisePercent"], 100) << book.out << book.err;
}

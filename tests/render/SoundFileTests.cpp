/*
 * Checks the project's audio reading and writing against the framework's own WAV, AIFF and FLAC
 * code and against files written by libsndfile or other programs. Samples must match bit for bit,
 * lengths and tags must survive each writable format, damaged or cut inputs must be refused or
 * warned about, and refusals must name their cause. writeWithOurs drives OutputFile through write,
 * close and commit and then takes its warnings. readWithOurs pulls from AudioInput in requests of
 * at most 4096 frames until read returns 0. identical compares raw float bits.
 */
#include "SoundFileFixtures.h"
#include "audio/AudioInput.h"
#include "audio/AudioOutput.h"
#include "audio/OutputFile.h"
#include "audio/SampleCodec.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

#include "compat/FrameworkCompat.h"

namespace
{
// Full scale, overs, the rounding edges and a sweep of ordinary values.
juce::AudioBuffer<float> awkwardSamples(int channels, int length)
{
    juce::AudioBuffer<float> buffer(channels, length);
    const float edges[] = {0.0f,
                           1.0f,
                           -1.0f,
                           1.5f,
                           -1.5f,
                           0.99999994f,
                           -0.99999994f,
                           1.0f / 65536.0f,
                           0.5f / 32768.0f,
                           -0.5f / 32768.0f,
                           1.5f / 32768.0f,
                           3.0e-10f};
    // A fixed seed gives the same random samples on every run, so a failure repeats.
    juce::Random random(42);
    // The first twelve frames of each channel are the edge values, negated on every channel after
    // the first so that both signs are covered. The rest are random values in [-0.9, 0.9):
    // nextFloat's [0, 1) doubled, shifted down by 1 and scaled by 0.9.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample(c, i,
                             i < (int)std::size(edges) ? edges[i] * (c == 0 ? 1.0f : -1.0f)
                                                       : (random.nextFloat() * 2.0f - 1.0f) * 0.9f);
    return buffer;
}

juce::File scratchFile(const juce::String& extension)
{
    // The extension chosen here is what writeWithOurs later uses to pick the format.
    return juce::File::createTempFile(extension);
}

void writeWithOurs(const juce::File& file, const juce::AudioBuffer<float>& buffer, SampleDepth depth,
                   int rate, const Tags& tags, juce::StringArray& notes)
{
    // getFileExtension keeps the leading dot, so substring(1) turns ".wav" into "wav" before the
    // lookup.
    const auto* format = findFormat(file.getFileExtension().substring(1));
    ASSERT_NE(format, nullptr);
    // The file is told its format, depth, rate, channel count and total frame count before any
    // sample is written.
    OutputFile out(file, {format, depth, rate, buffer.getNumChannels(), buffer.getNumSamples(), {}}, tags);
    out.write(buffer, 0, buffer.getNumSamples());
    out.close();
    // The steps run as write, close, then commit; the warnings are taken only after all three.
    out.commit(true);
    notes = out.warnings();
}

void writeWithOurs(const juce::File& file, const juce::AudioBuffer<float>& buffer, SampleDepth depth,
                   int rate, const Tags& tags = {})
{
    // For callers that do not need the warnings, which are collected and dropped.
    juce::StringArray notes;
    writeWithOurs(file, buffer, depth, rate, tags, notes);
}

juce::AudioBuffer<float> readWithOurs(const juce::File& file)
{
    AudioInput in(file.getFileName(), file);
    // 1 << 20 is 1048576 frames, far above the 20000 frames these tests read back; each request
    // asks for at most 4096 frames and never more than the room left.
    juce::AudioBuffer<float> buffer(in.channels(), 1 << 20);
    int total = 0;
    while (const int n = in.read(buffer, total, std::min(4096, buffer.getNumSamples() - total)))
        total += n;
    // Keeping the content, the buffer is trimmed to the frames actually read, so lengths compare
    // exactly.
    buffer.setSize(in.channels(), total, true);
    return buffer;
}

bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c),
                        sizeof(float) * (size_t)a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

// The files written and read here carry the very samples the plug-in framework's own WAV, AIFF
// and FLAC code gives, overs and rounding edges included: renders stay bit-identical.
TEST(SoundFiles, SamplesMatchThePluginFrameworksOwnConversions)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto samples = awkwardSamples(2, 3000);
    for (const char* extension : {"wav", "aiff", "flac"})
        for (const int bits : {16, 24, 32})
        {
            // Only WAV runs at 32 bits, the one depth whose second field is set.
            if (bits == 32 && juce::String(extension) != "wav")
                continue;
            SCOPED_TRACE(juce::String(extension) + " " + juce::String(bits));
            const auto theirs = scratchFile(extension);
            {
                auto* format = formats.findFormatForFileExtension(extension);
                auto file = std::make_unique<juce::FileOutputStream>(theirs);
                // FileOutputStream opens an existing file at its end; moving to 0 makes the
                // framework's writer start at the first byte.
                file->setPosition(0);
                std::unique_ptr<juce::OutputStream> stream = std::move(file);
                const auto writer = compat::createWriter(*format, stream, 48000, 2, bits);
                ASSERT_NE(writer, nullptr);
                // The writer is destroyed at the closing brace, which finishes the file before it
                // is read below.
                writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
            }
            const auto ours = scratchFile(extension);
            writeWithOurs(ours, samples, {bits, bits == 32}, 48000);

            // Both files through both readers: the framework's and ours.
            std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(ours));
            ASSERT_NE(reader, nullptr);
            juce::AudioBuffer<float> oursByFramework(2, samples.getNumSamples());
            // Both channel flags are true, so the two channels are read as stored.
            reader->read(&oursByFramework, 0, samples.getNumSamples(), 0, true, true);
            reader.reset(formats.createReaderFor(theirs));
            juce::AudioBuffer<float> theirsByFramework(2, samples.getNumSamples());
            reader->read(&theirsByFramework, 0, samples.getNumSamples(), 0, true, true);
            reader.reset();
            // The first check compares files written by each writer, read the same way; the second
            // compares each reader on the same file.
            EXPECT_TRUE(identical(oursByFramework, theirsByFramework)) << "written as the framework writes";
            EXPECT_TRUE(identical(readWithOurs(theirs), theirsByFramework)) << "read as the framework reads";
            theirs.deleteFile();
            ours.deleteFile();
        }
}

// Each writable format: every depth round-trips bit-exact (lossless) or keeps the length (lossy),
// keeps just the tags the format table gives it, as given, and keeps the picture where it can.
TEST(SoundFiles, EveryFormatKeepsItsSamplesLengthAndTags)
{
    Tags tags;
    for (const auto& key : tagKeys())
        tags.text[key] = key == "tracknumber" ? juce::String("7") : "the " + key;
    TagPicture cover{3, "image/png", juce::String::fromUTF8("Fr\xc3\xb6nt"), {}};
    cover.data.setSize(70000); // larger than a FLAC or Ogg header's first read, and an Ogg page
    for (size_t i = 0; i < cover.data.getSize(); ++i)
        cover.data[i] = (char)(i * 7 % 251);
    // Taken before the picture is added, so mono files are written with text tags alone.
    const Tags textOnly = tags; // mono: a FLAC header that shrinks (software as given)
    tags.pictures.push_back(cover);
    for (const auto& extension : writableExtensions())
    {
        const auto* format = findFormat(extension);
        auto depths = format->depths();
        // Formats with no depth list run once with a default depth.
        if (depths.isEmpty())
            depths.add({});
        for (const int channels : {1, 2})
            for (const auto depth : depths)
            {
                SCOPED_TRACE(extension + " " + juce::String(channels) + " channel(s) " + depth.describe());
                // The format may choose another rate than 48000; the file must report back
                // whichever rate it chose.
                const int rate = format->rateFor(48000);
                auto samples = awkwardSamples(channels, 20000);
                // Halving maps the overs of ±1.5 to ±0.75 and full scale to ±0.5, so no sample is
                // above full scale for any codec.
                samples.applyGain(0.5f); // lossy codecs are checked on their length alone
                const auto file = scratchFile(extension);
                juce::StringArray notes;
                const auto& given = channels == 2 ? tags : textOnly;
                writeWithOurs(file, samples, depth, rate, given, notes);

                AudioInput in(file.getFileName(), file);
                EXPECT_EQ(in.formatName(), format->name);
                EXPECT_EQ(in.sampleRate(), rate);
                EXPECT_EQ(in.length(), samples.getNumSamples());
                juce::StringArray kept;
                for (const auto& [key, value] : in.tags().text)
                    if (value == given.text.at(key) || (extension == "caf" && key == "software" &&
                                                        value.startsWith(given.text.at(key) + " (")))
                        kept.add(key); // libsndfile names itself after CAF's software

                kept.sort(false);
                auto expected = format->tags();
                expected.sort(false);
                // Both lists are sorted and joined, so the order of tags does not matter and a
                // failure prints both sets.
                EXPECT_EQ(kept.joinIntoString(" "), expected.joinIntoString(" "));

                // Only lossy formats and FLAC are expected to hold pictures; for any other format,
                // a given picture must instead produce a warning mentioning cover art.
                const bool holdsPictures = format->lossy || extension == "flac";
                const bool pictureKept = holdsPictures && !given.pictures.empty();
                // An ASSERT, so front() below is never reached on an empty list.
                ASSERT_EQ(in.tags().pictures.size(), pictureKept ? 1u : 0u);
                if (pictureKept)
                {
                    const auto& back = in.tags().pictures.front();
                    EXPECT_EQ(back.type, cover.type);
                    EXPECT_EQ(back.mimeType, cover.mimeType);
                    EXPECT_EQ(back.description, cover.description);
                    EXPECT_TRUE(back.data == cover.data);
                }
                EXPECT_EQ(notes.joinIntoString("\n").contains("cover art"),
                          !holdsPictures && !given.pictures.empty())
                    << notes.joinIntoString("\n");

                const auto back = readWithOurs(file);
                EXPECT_EQ(back.getNumSamples(), samples.getNumSamples());
                if (!format->lossy)
                {
                    // Quantise the original as the writer does, then compare exactly.
                    const auto again = scratchFile("wav");
                    // The reference is a WAV at the same depth and rate, which the first test
                    // shows the writer keeps exactly.
                    writeWithOurs(again, samples, depth, rate);
                    EXPECT_TRUE(identical(back, readWithOurs(again)));
                    again.deleteFile();
                }
                file.deleteFile();
            }
    }
}

// A WAV with 0 or 0xFFFFFFFF as its sizes, as a writer into a pipe leaves it, is read to its end;
// a WAV whose header promises more than the file holds is refused.
TEST(SoundFiles, WavSizesThatPipesLeaveAreReadToTheRealEnd)
{
    const auto samples = awkwardSamples(2, 5000);
    const auto file = scratchFile("wav");
    Tags tags;
    tags.text["title"] = juce::String::fromUTF8("T\xc3\xa9st");
    juce::MemoryBlock bytes;
    // Declared outside the loop so that, after the loop, it still points at the data chunk of the
    // last file written, the 32-bit one.
    int at = 12;
    for (const SampleDepth depth : {SampleDepth{16, false}, SampleDepth{24, false}, SampleDepth{32, true}})
    {
        SCOPED_TRACE(depth.bits);
        writeWithOurs(file, samples, depth, 44100, tags);
        const auto whole = readWithOurs(file);
        bytes.reset();
        file.loadFileAsData(bytes);
        auto* b = static_cast<unsigned char*>(bytes.getData());
        at = 12;
        // Chunks start after the 12-byte RIFF header; each is an 8-byte header with a
        // little-endian size, so a 16-byte fmt chunk at 12 moves at to 36.
        while (std::memcmp(b + at, "data", 4) != 0)
            at += 8 + (int)(b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | b[at + 7] << 24);

        for (const unsigned char fill : {0x00, 0xff})
        {
            // Bytes 4 to 7 hold the RIFF size and at + 4 to at + 7 the data size; both are set to
            // the fill value.
            std::memset(b + 4, fill, 4);
            std::memset(b + at + 4, fill, 4);
            file.replaceWithData(bytes.getData(), bytes.getSize());
            const auto back = readWithOurs(file);
            ASSERT_EQ(back.getNumSamples(), 5000) << (int)fill;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 5000; ++i)
                    ASSERT_EQ(back.getSample(c, i), whole.getSample(c, i)) << c << " " << i;
            AudioInput in("pipe.wav", file);
            EXPECT_EQ(in.formatName(), "WAV");
            // With sizes that cannot be trusted the length is reported as -1, yet the samples and
            // the title are still read in full.
            EXPECT_EQ(in.length(), -1);
            EXPECT_EQ(in.tags().text.at("title"), tags.text.at("title"));
        }
    }

    const unsigned char promised[] = {0x00, 0x00, 0x10, 0x00}; // 1 MiB of audio, more than is there
    // The bytes still come from the 32-bit file, whose data is 5000 frames × 2 channels × 4 bytes
    // = 40000 bytes, far less than the header now promises.
    std::memcpy(static_cast<unsigned char*>(bytes.getData()) + at + 4, promised, 4);
    file.replaceWithData(bytes.getData(), bytes.getSize());
    try
    {
        AudioInput in("short.wav", file);
        ADD_FAILURE() << "a file that was cut short is read";
    }
    catch (const std::exception& e)
    {
        // The message uses the name given to AudioInput, not the temporary file's path.
        EXPECT_TRUE(juce::String(e.what()).contains("short.wav: damaged or cut short")) << e.what();
    }
    file.deleteFile();
}

// Every format that records its length: read whole, and cut to 70 % of its bytes, refused as cut
// short (an MP3 with a frame count: warned about, as players play such a file).
TEST(SoundFiles, InputsCutShortAreRefusedOrWarnedAbout)
{
    struct Case
    {
        const char* extension;
        // The libsndfile format and coding that writeToneWithSndfile is given.
        int format;
        // True when a cut file must throw; false when it must be read with exactly one warning.
        bool refused;
    };
    const Case cases[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
        {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, true},
        {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, true},
        {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
        {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, true},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
    };
    // 88200 frames are expected; the 1152-frame tolerance is one MPEG Layer III frame, which
    // allows for MP3 encoder padding.
    const int frames = 44100 * 2;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.extension);
        const auto file = scratchFile(test.extension);
        ASSERT_TRUE(writeToneWithSndfile(file, test.format, 2)) << sf_strerror(nullptr);
        EXPECT_NEAR(readWithOurs(file).getNumSamples(), frames, 1152);

        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        // Keeps the first 70 % of the bytes: a 100000-byte file becomes 70000 bytes.
        file.replaceWithData(bytes.getData(), bytes.getSize() * 7 / 10);
        try
        {
            AudioInput in("cut." + juce::String(test.extension), file);
            juce::AudioBuffer<float> buffer(1, 4096);
            // Drains the whole input, so a cut that is found only while reading still throws or
            // warns.
            while (readFully(in, buffer, 4096) > 0)
            {
            }
            // Reaching this line means nothing was thrown, which only the MP3 case allows.
            EXPECT_FALSE(test.refused) << "read whole";
            ASSERT_EQ(in.warnings().size(), 1);
            EXPECT_TRUE(in.warnings()[0].contains("cut short or damaged")) << in.warnings()[0];
        }
        catch (const std::exception& e)
        {
            EXPECT_TRUE(test.refused) << e.what();
            EXPECT_TRUE(juce::String(e.what()).contains("damaged or cut short")) << e.what();
        }
        file.deleteFile();
    }
}

// The fields other programs write where libsndfile does not look (made by ffmpeg, see the
// fixtures' README), and their pictures.
TEST(SoundFiles, TagsThatOtherProgramsWriteAreRead)
{
    const juce::File folder(QV_TAG_FIXTURES);
    const struct
    {
        const char* file;
        bool hasPicture;
    } cases[] = {{"ffmpeg.wav", false}, {"ffmpeg.flac", true}, {"ffmpeg.mp3", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        AudioInput in(c.file, folder.getChildFile(c.file));
        const auto& text = in.tags().text;
        // count is checked before at, so a missing tag compares as an empty string and fails with
        // its value shown instead of throwing.
        EXPECT_EQ(text.count("comment") ? text.at("comment") : "",
                  juce::String::fromUTF8("Remarks \xe2\x98\xba"));
        EXPECT_EQ(text.count("tracknumber") ? text.at("tracknumber") : "", "3");
        EXPECT_EQ(text.count("title") ? text.at("title") : "",
                  juce::String::fromUTF8("Caf\xc3\xa9 \xc2\xb7 \xce\xa9"));
        ASSERT_EQ(in.tags().pictures.size(), c.hasPicture ? 1u : 0u);
        if (c.hasPicture)
        {
            EXPECT_EQ(in.tags().pictures.front().mimeType, "image/png");
            // Bytes 1 to 3 of a PNG are "PNG", so this shows the picture's data starts as a PNG
            // file.
            EXPECT_EQ(in.tags().pictures.front().data.toString().substring(1, 4), "PNG");
        }
    }
}

// MP3's tags are ID3v2.4 in UTF-8, before the audio, with a full date as given.
TEST(SoundFiles, Mp3TagsAreId3v2InUtf8)
{
    const auto file = scratchFile("mp3");
    Tags tags;
    tags.text["title"] = juce::String::fromUTF8("\xe6\x97\xa5\xe6\x9c\xac");
    tags.text["date"] = "2026-12-13";
    writeWithOurs(file, awkwardSamples(1, 44100), {}, 44100, tags);
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    const std::string whole(static_cast<const char*>(bytes.getData()), bytes.getSize());
    // An ID3v2 tag starts with "ID3" and its major version; 4 means ID3v2.4, and the tag must come
    // first in the file.
    EXPECT_EQ(whole.substr(0, 4), "ID3\x04");
    EXPECT_NE(whole.find("TIT2"), std::string::npos);
    // In ID3v2.4 a text frame's encoding byte 3 means UTF-8, so the title must be stored as UTF-8.
    EXPECT_NE(whole.find("\x03\xe6\x97\xa5\xe6\x9c\xac"), std::string::npos) << "UTF-8 text";
    EXPECT_NE(whole.find("\x03"
                         "2026-12-13"),
              std::string::npos);
    // An ID3v1 tag would be the last 128 bytes starting with "TAG"; the search begins there.
    EXPECT_EQ(whole.find("TAG", whole.size() - 128), std::string::npos) << "no ID3v1";
    file.deleteFile();
}

// Inputs refused with their real cause.
TEST(SoundFiles, RefusalsNameTheCause)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* message;
    };
    // The size is given explicitly because the literal holds zero bytes that would otherwise end
    // it.
    const auto m4a = juce::MemoryBlock("\0\0\0\x20"
                                       "ftypM4A \0\0\0\0M4A mp42isom\0\0\0\0",
                                       32);
    juce::MemoryBlock surround;
    {
        const auto file = scratchFile("wav");
        SNDFILE* f = openForWriting(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 48000);
        ASSERT_NE(f, nullptr);
        // 600 shorts are 100 frames of 6 channels.
        short zeros[600] = {};
        sf_writef_short(f, zeros, 100);
        sf_close(f);
        file.loadFileAsData(surround);
        file.deleteFile();
    }
    const Case cases[] = {
        {"AAC", m4a, "AAC (m4a) is not supported"},
        {"5.1", surround, "is a 5.1 file"},
        {"text", juce::MemoryBlock("just some text", 14), "not an audio file that can be read"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Every case is written with the same neutral extension, so only the bytes decide the
        // outcome.
        const auto file = scratchFile("bin");
        file.replaceWithData(test.bytes.getData(), test.bytes.getSize());
        try
        {
            AudioInput in(test.name, file);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::exception& e)
        {
            EXPECT_TRUE(juce::String(e.what()).contains(test.message)) << e.what();
        }
        file.deleteFile();
    }
}

// WAV codings that are read but never written: each comes back with its length and its sound.
TEST(SoundFiles, ReadsTheTelephoneAndOtherWavCodings)
{
    const int subtypes[] = {SF_FORMAT_ULAW,     SF_FORMAT_ALAW,   SF_FORMAT_IMA_ADPCM,
                            SF_FORMAT_MS_ADPCM, SF_FORMAT_DOUBLE, SF_FORMAT_PCM_U8};
    for (const int subtype : subtypes)
        for (const int major : {SF_FORMAT_WAV, SF_FORMAT_WAVEX})
        {
            // These two codings are left out in WAVEX and run only in plain WAV.
            if (major == SF_FORMAT_WAVEX && (subtype == SF_FORMAT_IMA_ADPCM || subtype == SF_FORMAT_MS_ADPCM))
                continue;
            SCOPED_TRACE(juce::String::toHexString(major | subtype));
            const auto file = scratchFile("wav");
            SNDFILE* f = openForWriting(file, major | subtype, 1, 8000);
            ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
            std::vector<float> tone(8000);
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] =
                    0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * (float)i / 8000.0f);
            sf_writef_float(f, tone.data(), (sf_count_t)tone.size());
            sf_close(f);

            const auto back = readWithOurs(file);
            ASSERT_GE(back.getNumSamples(), 8000);
            // Up to 1023 extra frames are allowed for a block coding's padding.
            EXPECT_LT(back.getNumSamples(), 8000 + 1024) << "at most an encoder block of padding";
            // Frames 1000 to 6999 leave out both ends; the 0.02 margin covers the error of the
            // lossy codings.
            EXPECT_NEAR(back.getRMSLevel(0, 1000, 6000), 0.5f / std::sqrt(2.0f), 0.02f);
            file.deleteFile();
        }
}

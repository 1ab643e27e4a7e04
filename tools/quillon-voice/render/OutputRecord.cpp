#include "render/OutputRecord.h"
#include "audio/AudioInput.h"
#include "files/AtomicOutput.h"
#include "files/Failure.h"
#include "files/Fnv1a.h"
#include "files/Temporaries.h"

#include <cmath>
#include <sys/stat.h>

namespace
{
constexpr int maxNameBytes = 255;
constexpr const char* recordSuffix = ".fingerprint";

struct FileStamp
{
    juce::int64 size = -1;
    juce::int64 modifiedNs = -1;
};

std::optional<FileStamp> stampOf(const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{(juce::int64)info.st_size,
                     (juce::int64)info.st_mtim.tv_sec * 1000000000 + (juce::int64)info.st_mtim.tv_nsec};
}

// Large numbers as text: a JSON reader need not keep 64 bits of a number.
juce::var stampObject(const juce::String& path, const FileStamp& stamp)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("path", path);
    object->setProperty("size", juce::String(stamp.size));
    object->setProperty("modified", juce::String(stamp.modifiedNs));
    return object;
}

bool sameStamp(const juce::var& recorded, const std::optional<FileStamp>& now)
{
    return now && recorded["size"].toString() == juce::String(now->size) &&
           recorded["modified"].toString() == juce::String(now->modifiedNs);
}

juce::var headerObject(const FileProbe& probe)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("format", probe.formatName);
    object->setProperty("channels", probe.channels);
    object->setProperty("sampleRate", probe.sampleRate);
    object->setProperty("frames", juce::String(probe.frames));
    return object;
}

// The output's header tells the length the render gives this input: the input's, at the output's rate.
bool headerAgrees(const juce::var& recorded, const std::optional<FileProbe>& output,
                  const std::optional<FileProbe>& input)
{
    if (!output || !input || output->frames < 0 || input->frames < 0 || input->sampleRate <= 0.0)
        return false;
    const auto expected =
        (juce::int64)std::llround((double)input->frames * output->sampleRate / input->sampleRate);
    return recorded["format"].toString() == output->formatName &&
           (int)recorded["channels"] == output->channels &&
           (double)recorded["sampleRate"] == output->sampleRate &&
           recorded["frames"].toString() == juce::String(output->frames) && output->frames == expected &&
           output->channels == input->channels;
}
} // namespace

juce::String runKey(const juce::MemoryBlock& settings, const RenderOptions& options,
                    const juce::String& version)
{
    juce::String key;
    key << "quillon-voice " << version << "; settings "
        << juce::String::toHexString((juce::int64)fnv1a64(settings.getData(), settings.getSize()))
        << "; bits " << (options.bits ? juce::String(*options.bits) : "input") << "; rate "
        << (options.rate ? juce::String(*options.rate) : "input");
    if (const auto& target = options.delivery)
        key << "; target " << target->name << " " << target->stereoLufs << "/" << target->monoLufs
            << " LUFS, " << target->ceilingDbtp << " dBTP, limiting " << target->maxLimitingDb << " dB"
            << (target->audiobook ? ", audiobook" : "");
    if (options.denoise)
        key << "; denoise " << *options.denoise;
    for (const auto& [tag, value] : options.tags)
        key << "; tag " << tag << "=" << juce::String::toHexString((juce::int64)fnv1a64(value));
    return key;
}

juce::File recordFor(const juce::File& output)
{
    auto name = output.getFileName();
    const int room = maxNameBytes - 1 - (int)std::strlen(recordSuffix);
    if ((int)name.getNumBytesAsUTF8() > room)
    {
        // Shortened, and told apart from other long names by the hash of the whole.
        const auto hash = "-" + juce::String::toHexString((juce::int64)fnv1a64(name)).paddedLeft('0', 16);
        while ((int)name.getNumBytesAsUTF8() + hash.length() > room)
            name = name.dropLastCharacters(1);
        name += hash;
    }
    return output.getSiblingFile("." + name + recordSuffix);
}

namespace
{
// The record beside `job`'s output when it was made for this input; void otherwise.
juce::var recordOf(const RenderJob& job)
{
    auto record = juce::JSON::parse(recordFor(job.output).loadFileAsString());
    if (!record.isObject() || record["input"]["path"].toString() != job.input.getFullPathName())
        return {};
    return record;
}

// Whether a temporary of `output` was written to after it: someone may be making it again. Older
// ones are what attempts before it left (another host's, which only that host removes).
bool beingRewritten(const juce::File& output, const FileStamp& stamp)
{
    removeStaleTemporaries(output);
    for (const auto& temporary : temporariesOf(output))
        if (const auto written = stampOf(temporary); !written || written->modifiedNs >= stamp.modifiedNs)
            return true;
    return false;
}
} // namespace

std::optional<juce::var> completedReport(const RenderJob& job, const juce::String& key)
{
    const auto record = recordOf(job);
    const auto output = stampOf(job.output);
    if (!record.isObject() || record["key"].toString() != key ||
        !sameStamp(record["input"], stampOf(job.input)) || !sameStamp(record["output"], output) ||
        !record["report"].isObject())
        return std::nullopt;
    if (beingRewritten(job.output, *output) ||
        !headerAgrees(record["output"]["header"], probeFile(job.output), probeFile(job.input)))
        return std::nullopt;
    return record["report"];
}

bool mayReplace(const RenderJob& job)
{
    const auto record = recordOf(job);
    const auto output = stampOf(job.output);
    return record.isObject() &&
           (sameStamp(record["output"], output) || sameStamp(record["replaces"], output));
}

void writeRecord(const RenderJob& job, const juce::File& written, const juce::String& key,
                 const juce::var& report)
{
    const auto input = stampOf(job.input);
    const auto output = stampOf(written);
    const auto header = probeFile(written);
    if (!input || !output || !header)
        throw Failure(job.inputName + ": cannot look at " + (input ? written : job.input).getFullPathName() +
                      " to record what the output was made from");
    auto outputObject = stampObject(job.output.getFullPathName(), *output);
    outputObject.getDynamicObject()->setProperty("header", headerObject(*header));
    auto* record = new juce::DynamicObject();
    record->setProperty("key", key);
    record->setProperty("input", stampObject(job.input.getFullPathName(), *input));
    record->setProperty("output", outputObject);
    // Until the rename, the file at the output's place is still the one this run replaces.
    if (const auto replaced = stampOf(job.output))
        record->setProperty("replaces", stampObject(job.output.getFullPathName(), *replaced));
    record->setProperty("report", report);

    const auto text = juce::JSON::toString(juce::var(record), false) + "\n";
    AtomicOutput file(recordFor(job.output));
    file.takeStream()->write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    file.commit(true);
}

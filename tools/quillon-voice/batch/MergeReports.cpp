/*
 * Merges batch JSON reports. Each text is cut into its top-level objects by a byte scan, and each
 * object is parsed and handed to ReportMerger, which gathers the files by input and records the
 * split batch they belong to. Reports from parts of one split batch must agree on its part count,
 * input count and list key. Parts with no report and inputs reported twice become problems rather
 * than errors.
 */
#include "batch/MergeReports.h"
#include "files/Failure.h"
#include "reports/Report.h"

#include <cctype>
#include <map>
#include <set>
#include <string>

namespace
{
// The top-level JSON values of a text, one after another; the text between them must be blank.
// Read as bytes: the marks looked for are ASCII, and a report may be large.
juce::StringArray splitDocuments(const juce::String& name, const juce::String& text)
{
    const std::string bytes = text.toStdString();
    juce::StringArray documents;
    int depth = 0;
    size_t start = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const char c = bytes[i];
        // Braces and brackets inside strings are ignored, and an escaped quote does not end the
        // string.
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        // Only whitespace may come between documents, and each document must be an object: a '['
        // or a stray '}' at the top level throws here, before the depth changes.
        if (depth == 0 && std::isspace((unsigned char)c) == 0 && c != '{')
            throw Failure(name + ": not a quillon-voice --json report");
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            // The start is kept only for a mark at depth 0; for {"a":[1]} the depth goes 1, 2, 1,
            // 0 and the whole object is taken at its closing brace.
            if (depth++ == 0)
                start = i;
        }
        else if ((c == '}' || c == ']') && --depth == 0)
            documents.add(juce::String::fromUTF8(bytes.data() + start, (int)(i + 1 - start)));
    }
    if (depth != 0 || inString)
        throw Failure(name + ": the report is cut short");
    return documents;
}

// The reports' files, each input once, and the split batch their parts belong to.
class ReportMerger
{
public:
    void add(const juce::String& name, const juce::var& report)
    {
        if (const auto& shard = report["shard"]; shard.isObject())
        {
            joinBatch(name, shard["count"], shard["inputs"], shard["list"]);
            partsSeen.insert((int)shard["index"]);
        }
        else if (const auto& parts = report["parts"]; parts.isObject())
        {
            // A merged report: the parts it holds.
            joinBatch(name, parts["count"], parts["inputs"], parts["list"]);
            // A merged report lists the parts it lacks, so every other index below its count
            // counts as seen.
            for (int index = 0; index < (int)parts["count"]; ++index)
                if (!parts["missing"].getArray()->contains(index))
                    partsSeen.insert(index);
        }
        for (const auto& file : *report["files"].getArray())
            addFile(file);
    }

    MergedReport finish(const juce::String& version)
    {
        // Each call adds the missing-part problems to merged again, so finish is meant to run
        // once.
        const auto missing = missingParts();
        auto* root = new juce::DynamicObject();
        root->setProperty("version", version);
        if (partCount > 0)
        {
            auto* parts = new juce::DynamicObject();
            parts->setProperty("count", partCount);
            parts->setProperty("missing", missing);
            parts->setProperty("inputs", batchInputs);
            parts->setProperty("list", batchList);
            root->setProperty("parts", parts);
        }
        root->setProperty("files", files);
        merged.totals = batchTotals(files);
        root->setProperty("totals", merged.totals);
        merged.json = juce::JSON::toString(juce::var(root), false) + "\n";
        return merged;
    }

private:
    void joinBatch(const juce::String& name, int count, const juce::var& inputs, const juce::var& list)
    {
        // The first part sets the batch and every later one must match it. Reports with neither
        // shard nor parts leave the batch as it is, so they merge with any batch.
        if (partCount != 0 && (count != partCount || inputs != batchInputs || list != batchList))
            throw Failure(name + ": a part of another batch (split in " + juce::String(count) + ", " +
                          inputs.toString() + " inputs) than the reports before it (split in " +
                          juce::String(partCount) + ", " + batchInputs.toString() + " inputs)");
        partCount = count;
        batchInputs = inputs;
        batchList = list;
    }

    void addFile(const juce::var& file)
    {
        const auto input = file["input"].toString();
        // A repeated input keeps its first position but takes the later content: with x.wav in
        // report A and then B, it stays where A put it, holding B's values.
        if (auto found = positionOf.find(input); found != positionOf.end())
        {
            merged.problems.add(input + " is in more than one report; the last one is kept");
            files.set(found->second, file);
        }
        else
        {
            positionOf[input] = files.size();
            files.add(file);
        }
    }

    // The parts of the batch with no report, each also a problem, as is a count of files that
    // does not add up.
    juce::Array<juce::var> missingParts()
    {
        juce::Array<juce::var> missing;
        for (int index = 0; index < partCount; ++index)
            if (partsSeen.count(index) == 0)
            {
                missing.add(index);
                merged.problems.add("part " + juce::String(index) + "/" + juce::String(partCount) +
                                    " of the batch has no report");
            }
        // The file count is compared only when no part is missing, since missing parts already
        // account for a shortfall.
        if (partCount > 0 && missing.isEmpty() && (int)batchInputs != files.size())
            merged.problems.add("the parts report " + juce::String(files.size()) + " files of the batch's " +
                                batchInputs.toString() + " inputs");
        return missing;
    }

    MergedReport merged;
    juce::Array<juce::var> files;
    std::map<juce::String, int> positionOf; // input -> index in files
    std::set<int> partsSeen;
    // The split batch the parts belong to: its part count, its whole list's size and key.
    int partCount = 0;
    juce::var batchInputs, batchList;
};
} // namespace

MergedReport mergeReports(const std::vector<ReportText>& texts, const juce::String& version)
{
    ReportMerger merger;
    for (const auto& [name, text] : texts)
        for (const auto& document : splitDocuments(name, text))
        {
            juce::var report;
            // A document without a files array fails the same way as text that is not JSON.
            if (juce::JSON::parse(document, report).failed() || !report["files"].isArray())
                throw Failure(name + ": not a quillon-voice --json report");
            merger.add(name, report);
        }
    return merger.finish(version);
}

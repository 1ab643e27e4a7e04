/*
 * Merges several --json reports into one. Each text is split into its top-level objects, and each
 * object is parsed. The "files" entries of every report are gathered in the order they are first
 * seen, and a later entry for the same input replaces the earlier one in place. The shard blocks
 * must all agree on the part count, and any part index with no report is listed. The result holds
 * the version, the files, their totals from batchTotals and, for a split batch, the part count and
 * the missing parts.
 */
#include "MergeReports.h"
#include "Failure.h"
#include "Report.h"

#include <map>
#include <set>

namespace
{
// The top-level JSON values of a text, one after another; the text between them must be blank.
juce::StringArray splitDocuments(const juce::String& name, const juce::String& text)
{
    juce::StringArray documents;
    // depth counts the open braces and brackets outside strings; start is where the current
    // top-level value began. For example, `{"a":[1]} {}` gives two documents.
    int depth = 0, start = -1;
    bool inString = false, escaped = false;
    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];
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
        // Outside any value only blank space or '{' may appear, so a top-level array, a stray '}'
        // or other text is rejected.
        if (depth == 0 && !juce::CharacterFunctions::isWhitespace(c) && c != '{')
            throw Failure(name + ": not a quillon-voice --json report");
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            // Only the outermost opening marks the start of a document.
            if (depth++ == 0)
                start = i;
        }
        else if ((c == '}' || c == ']') && --depth == 0)
            documents.add(text.substring(start, i + 1));
    }
    // An open value or string at the end means the text stopped partway through.
    if (depth != 0 || inString)
        throw Failure(name + ": the report is cut short");
    return documents;
}
} // namespace

MergedReport mergeReports(const std::vector<ReportText>& texts, const juce::String& version)
{
    MergedReport merged;
    juce::Array<juce::var> files;
    // The index lets a duplicate input overwrite its first slot, so the order in which inputs were
    // first seen is kept.
    std::map<juce::String, int> positionOf; // input -> index in files
    std::set<int> shardsSeen;
    int shardCount = 0;
    for (const auto& [name, text] : texts)
    {
        for (const auto& document : splitDocuments(name, text))
        {
            juce::var report;
            if (juce::JSON::parse(document, report).failed() || !report["files"].isArray())
                throw Failure(name + ": not a quillon-voice --json report");
            if (const auto& shard = report["shard"]; shard.isObject())
            {
                const int count = shard["count"];
                // A shardCount of 0 means no shard block has been read yet, so the first block
                // sets the count.
                if (shardCount != 0 && count != shardCount)
                    throw Failure(name + ": a part of a batch split in " + juce::String(count) + ", not " +
                                  juce::String(shardCount) + " like the reports before it");
                shardCount = count;
                shardsSeen.insert((int)shard["index"]);
            }
            for (const auto& file : *report["files"].getArray())
            {
                const auto input = file["input"].toString();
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
        }
    }

    // For example, with a count of 3 and parts {0, 2} seen, missing becomes [1] and a problem
    // reads "part 1/3 of the batch has no report".
    juce::Array<juce::var> missing;
    for (int index = 0; index < shardCount; ++index)
        if (shardsSeen.count(index) == 0)
        {
            missing.add(index);
            merged.problems.add("part " + juce::String(index) + "/" + juce::String(shardCount) +
                                " of the batch has no report");
        }

    auto* root = new juce::DynamicObject();
    root->setProperty("version", version);
    root->setProperty("files", files);
    root->setProperty("totals", batchTotals(files));
    // Reports without shard blocks leave shardCount at 0, and then neither key is written.
    if (shardCount > 0)
    {
        root->setProperty("parts", shardCount);
        root->setProperty("missingParts", missing);
    }
    // The JSON is written across several lines, ending in a newline.
    merged.json = juce::JSON::toString(juce::var(root), false) + "\n";
    return merged;
}

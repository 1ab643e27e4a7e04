/*
 * Reads an input list whole from a file or standard input and splits it into paths at each newline
 * byte, keeping each line's text as given apart from a trailing carriage return.
 */
#include "batch/InputList.h"
#include "files/Failure.h"
#include "files/ReadWhole.h"

#include <algorithm>

juce::StringArray readInputList(const juce::String& listName)
{
    const auto describe =
        listName == "-" ? juce::String("the input list on standard input") : "the input list " + listName;
    const auto content = readWhole(listName, describe);

    juce::StringArray inputs;
    const auto* begin = static_cast<const char*>(content.getData());
    const auto* end = begin + content.getSize();
    int lineNumber = 0;
    for (const char* line = begin; line < end;)
    {
        const char* lineEnd = std::find(line, end, '\n');
        // Every line is counted, empty ones too, so the number in a message matches the line in
        // the list.
        ++lineNumber;
        auto length = (size_t)(lineEnd - line);
        // A line holding only a carriage return becomes empty and is skipped like a blank line.
        if (length > 0 && line[length - 1] == '\r')
            --length;
        if (length > 0)
        {
            const auto input = juce::String::fromUTF8(line, (int)length);
            if (input == "-")
                throw UsageError(("--inputs: line " + juce::String(lineNumber) + " of " + describe +
                                  " is -; standard input cannot be one of the inputs")
                                     .toStdString());
            inputs.add(input);
        }
        line = lineEnd + 1;
    }
    return inputs;
}

/*
 * Builds the progress line from each file's FileProgress atomics. It sums the audio seconds done
 * and the seconds in all, so each file weighs by its duration. It gives files of unknown length
 * the average known length. It keeps the bar from moving back through shownFraction.
 */
#include "reports/ProgressLine.h"

namespace
{
juce::String clock(double seconds)
{
    const int whole = juce::roundToInt(seconds);
    // Rounds and then splits into minutes and seconds, e.g. 125.4 s gives 125 and then "2:05";
    // minutes are not wrapped into hours.
    return juce::String(whole / 60) + ":" + juce::String(whole % 60).paddedLeft('0', 2);
}

juce::String bar(double fraction)
{
    const int width = 20;
    // Truncation keeps the bar short of full until the fraction reaches 1, e.g. 0.99 * 20 = 19.8
    // fills 19 cells.
    const int filled = juce::jlimit(0, width, (int)(fraction * width)); // full only when done
    return juce::String::repeatedString(juce::CharPointer_UTF8("\xe2\x96\x88"), filled) +
           juce::String::repeatedString(juce::CharPointer_UTF8("\xe2\x96\x91"), width - filled);
}
} // namespace

juce::String ProgressLine::next(const std::deque<FileProgress>& files, double elapsed, int width)
{
    int finished = 0;
    int unknown = 0;          // unfinished files whose length is not known yet
    double secondsDone = 0.0; // of work, weighted by each file's duration
    double secondsInAll = 0.0;
    juce::StringArray running;
    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto& file = files[i];
        const int stage = file.stage.load();
        const double rate = file.sampleRate.load();
        const auto done = file.done.load();
        const auto total = file.total.load();
        if (rate > 0.0)
            secondsDone += (double)(stage == 2 ? std::max(done, total) : done) / rate;
        // Anything else is unknown: no sample rate yet, or an unfinished file with no total.
        if (rate > 0.0 && (stage == 2 || total > 0))
            secondsInAll += (double)std::max(done, total) / rate;
        else
            ++unknown;
        if (stage == 2)
            ++finished;
        else if (stage == 1)
            running.add(juce::File::createFileWithoutCheckingPath(names[(int)i]).getFileName() + " " +
                        (total > 0 ? juce::String((int)(100 * done / total)) + "%"
                                   : (rate > 0.0 ? clock((double)done / rate) + " read" : juce::String())));
    }

    // A file of unknown length counts as long as the known ones on average.
    const int known = (int)files.size() - unknown;
    // E.g. two known files of 60 s in all plus one unknown gives 60 + 1 * 60 / 2 = 90 s.
    if (known > 0)
        secondsInAll += unknown * secondsInAll / known;
    const double fraction = known > 0 && secondsInAll > 0.0 ? secondsDone / secondsInAll : 0.0;
    // shownFraction never decreases and never exceeds 1, even when newly known lengths lower the
    // computed fraction.
    shownFraction = std::max(shownFraction, std::min(fraction, 1.0));
    juce::String text = "[" + juce::String(finished) + "/" + juce::String((int)files.size()) + " files] " +
                        bar(shownFraction) + " ";
    // Audio seconds processed per wall-clock second, e.g. 300 s done in 10 s shows "30x real
    // time".
    if (elapsed > 0.2)
        text << juce::String(juce::roundToInt(secondsDone / elapsed)) << "x real time  ";
    if (elapsed > 0.2 && shownFraction > 0.0 && shownFraction < 1.0)
        text << "ETA " << clock(elapsed * (1.0 - shownFraction) / shownFraction) << "  ";
    text << running.joinIntoString("  ");

    // Cutting to width - 2 characters and appending one keeps the line at most width - 1 long,
    // leaving the last column free.
    if (text.length() > width - 1)
        text = text.substring(0, width - 2) + juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6"));
    return text;
}

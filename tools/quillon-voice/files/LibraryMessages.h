#pragma once

#include <juce_core/juce_core.h>

// What libraries print to standard error on their own (the MP3 decoder's warnings): caught on a
// pipe put in standard error's place, so that they neither break the progress line nor the JSON
// written there, and told in the reports instead.
namespace libraryMessages
{
// Puts the pipe in place; from then on the program's own messages go to terminal(). Once, at start.
// Without it (a failure, or in tests) standard error stays as it is.
void capture();

// The descriptor that reaches the real standard error.
int terminal();

// The lines printed since the last call, each once, as "a library said: ..."; none when nothing
// was captured.
juce::StringArray take();
} // namespace libraryMessages

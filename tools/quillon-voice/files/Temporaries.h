#pragma once

#include <juce_core/juce_core.h>

// Outputs are written under hidden names beside their targets, ".<name>.<host>.<pid>.<random>.part",
// so that a temporary left by a process that died (kill -9, power loss) can be told from one that
// a live process, here or on another host sharing the folder, is still writing.

// A temporary's name for `target`; `random` tells apart the temporaries of one process.
juce::String temporaryName(const juce::File& target, juce::uint64 random);

// Removes the temporaries of `target` that a process of this host left behind and that is gone.
// Each folder is looked at once in a run: temporaries that appear later are left to the next.
void removeStaleTemporaries(const juce::File& target);

// The temporaries of `target`, of any host, beside it (as the folder was first looked at in this run).
juce::Array<juce::File> temporariesOf(const juce::File& target);

// A file without a name in `folder`, open for reading and writing, gone when closed whatever
// happens to the process. Returns the descriptor; throws Failure naming the folder and the cause.
int openScratchFile(const juce::File& folder);

// The folder for scratch files that belong to no output: $TMPDIR, else /tmp.
juce::File scratchFolder();

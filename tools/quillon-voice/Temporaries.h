#pragma once

#include <juce_core/juce_core.h>

// Outputs are written under hidden names beside their targets, ".<name>.<host>.<pid>.<random>.part",
// so that a temporary left by a process that died (kill -9, power loss) can be told from one that
// a live process, here or on another host sharing the folder, is still writing.

// A temporary's name for `target`; `random` tells apart the temporaries of one process.
juce::String temporaryName(const juce::File& target, juce::uint64 random);

// Removes the temporaries of `target` that a process of this host left behind and that is gone.
void removeStaleTemporaries(const juce::File& target);

#pragma once

#include <atomic>

// The signals that end a run from outside (Ctrl-C, kill, a closed terminal, a reader of standard
// output that went away) stop the batch instead: what is not finished is not written, and the run
// exits with 128 + the signal. A hangup or interrupt that the caller set to be ignored (nohup, a
// background job) stays ignored.
void catchInterrupts();

// Stops the run as the signal would have; the first signal is the one that counts.
void interrupt(int signal) noexcept;

// Set once the run is to stop.
const std::atomic<bool>& interrupted() noexcept;

// The signal that stopped the run, or 0.
int interruptingSignal() noexcept;

#pragma once

#include <cstddef>

// True when the bytes begin with one complete value tree in the framework's binary stream format:
// every string terminated and valid UTF-8, every count consistent with the bytes that remain, no
// tree or array nested deeper than maxDepth. Runs in time and memory bounded by the data's length,
// so damaged bytes can be refused before the framework's reader, which trusts the counts, sees them.
bool isWellFormedTreeStream(const void* data, size_t size, int maxDepth = 32) noexcept;

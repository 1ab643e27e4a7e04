#pragma once

// The processor always runs in blocks of this size (the last one shorter), so that a file's result
// depends on nothing but the file and the settings.
constexpr int renderBlockSize = 4096;

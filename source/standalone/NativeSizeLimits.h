#pragma once

// Makes sure the window manager knows the smallest and largest size of a top-level window (its
// size hints), keeping the other hints it has. Does nothing where there is no X display.
void keepNativeSizeLimits(unsigned long nativeWindow, int minWidth, int minHeight, int maxWidth,
                          int maxHeight);

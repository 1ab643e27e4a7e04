#pragma once

#include <juce_graphics/juce_graphics.h>

namespace logo
{
// The product's mark: a glow, three arcs turned by phase (radians) and a bright core, centred on
// (cx, cy) within a circle of radius 24. glow (0..1) brightens and widens it.
void drawMark(juce::Graphics& g, float cx, float cy, float glow, float phase);
} // namespace logo

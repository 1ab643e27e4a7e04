#pragma once

#include <juce_graphics/juce_graphics.h>

// The window's palette and type.
namespace theme
{
inline const juce::Colour bg{0xFF0A0708};
inline const juce::Colour panel{0xFF0E0A0B};
inline const juce::Colour panelUp{0xFF181012};
inline const juce::Colour grid{0x0DFFFFFF};
inline const juce::Colour gridBold{0x1AFFFFFF};
inline const juce::Colour text{0xFFF2EAEA};
inline const juce::Colour textDim{0xFF8A7A7C};
inline const juce::Colour accent1{0xFFFF3B30};
inline const juce::Colour accent2{0xFFD6152E};
inline const juce::Colour accent3{0xFF8C0F26};
inline const juce::Colour amber{0xFFFF6A45};

// "Menlo" at the given height, regular style.
juce::Font mono(float height);
// "Avenir Next" at the given height, in its "Demi Bold" style when bold.
juce::Font font(float height, bool bold);
} // namespace theme

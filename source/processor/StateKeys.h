#pragma once

// Names in the saved state: the tree types, the A/B flag and the window's properties on the root
// of the live tree.
namespace StateKeys
{
inline constexpr const char* rootType = "ECRoot";
inline constexpr const char* liveType = "QuillonVoice";
inline constexpr const char* isB = "isB";
inline constexpr const char* uiW = "uiW";
inline constexpr const char* uiH = "uiH";
inline constexpr const char* presetIdx = "presetIdx";
inline constexpr const char* presetName = "presetName";
} // namespace StateKeys

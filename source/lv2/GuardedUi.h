#pragma once

#include <lv2/ui/ui.h>

// The framework's window, wrapped. It is handed the framework's own plug-in instance where the host
// gives the guarded one: the window of the copy of this library that made the instance, when a host
// has loaded two copies (see hostGuards::WindowBridge). The values that the plug-in sets itself
// (from the window, its A/B slots or a restored state) reach the host's control ports through the
// host's write function, on the host's idle calls, so that the host's controls follow the window.
namespace guardedUi
{
LV2UI_Descriptor wrap(const LV2UI_Descriptor& framework);
} // namespace guardedUi

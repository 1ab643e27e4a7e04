#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>

// Each plug-in instance wraps the framework's. It adds the parameters as control input ports after
// the framework's own (ControlPorts.h), and mends what some hosts do that would crash it:
//  - atom ports left unconnected (PipeWire's filter-chain) are connected to the instance's own
//    empty buffers;
//  - block lengths given as 8-byte atom:Int options (Audacity) are passed on as atom:Long;
//  - a state string handed over with type 0 (PipeWire's configuration) is taken as atom:String;
//  - the latency port holds the latency from the moment it is connected, not only after a block:
//    Audacity compensates only what it finds there before the framework's run writes it.
// Every call is passed on to the framework's instance.
namespace hostGuards
{
using Instantiate = LV2_Handle (*)(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*);

struct Plugin
{
    const LV2_Descriptor* framework; // its functions; instantiate is called through `instantiate`
    Instantiate instantiate;
    uint32_t audioPorts;                 // inputs and outputs: the atom ports follow them
    const char* parameterUri;            // the parameters' URIs are this, ':' and their ids
    const char* stateKey;                // the URI under which the framework keeps its state string
    const LV2UI_Descriptor* frameworkUi; // the framework's window
    float latency;                       // in samples, at every rate, as the framework reports it
};

// What a window needs of a plug-in instance, reached through the instance itself: a host that
// finds two copies of the bundle (a package and a build) may take the plug-in from one copy of
// this library and the window from the other, and the window must then work with the copy that
// made the instance. Every instance starts with a marker and this bridge.
struct WindowBridge
{
    const LV2UI_Descriptor* frameworkUi;
    LV2_Handle (*frameworkInstance)(LV2_Handle instance);
    uint32_t (*controlPortIndex)(LV2_Handle instance, int index);
    float (*currentValue)(LV2_Handle instance, int index);
};

// The bridge of an instance made by any copy of this library; null for anything else.
const WindowBridge* windowBridge(LV2_Handle instance);

LV2_Handle instantiate(const Plugin& plugin, const LV2_Descriptor* descriptor, double sampleRate,
                       const char* bundlePath, const LV2_Feature* const* features);
void connectPort(LV2_Handle handle, uint32_t port, void* data);
void activate(LV2_Handle handle);
void run(LV2_Handle handle, uint32_t frames);
void deactivate(LV2_Handle handle);
void cleanup(LV2_Handle handle);

// The state interface for the wrapped instances; null for other URIs.
const void* extensionData(const char* uri);

// The framework's own instance, which its UI reaches through the instance-access feature.
LV2_Handle frameworkInstance(LV2_Handle instance);

// The index of the control port of parameter `index` (in ControlPorts' order).
uint32_t controlPortIndex(LV2_Handle instance, int index);
// That parameter's value as the plug-in has it; NaN before any.
float currentValue(LV2_Handle instance, int index);
} // namespace hostGuards

/*
 * Builds the instance that hosts see around the framework's LV2 instance and forwards every call
 * to it. instantiate maps the URIDs, mends the host's features, creates the framework's instance
 * and connects its atom output at once. connectPort routes the added control ports to
 * ControlPorts, and gives unconnected atom ports own buffers. Each run resets those buffers,
 * connects an input carrying the control changes, runs the framework and reads back its reports.
 * The state interface forwards to the framework's, typing untyped state strings on restore.
 */
#include "HostGuards.h"
#include "ControlPorts.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace hostGuards
{
namespace
{
// windowBridge accepts a handle only when its first eight bytes hold this value.
constexpr uint64_t instanceMarker = 0x5176'4c56'3242'7231; // "Qv" "LV" "2B" "r1"

// The framework's ports after the audio ones: two atom ports, latency, free wheeling, enabled.
constexpr uint32_t frameworkPortsAfterAudio = 5;

// Room for what the framework writes on its output port in one block (it asks hosts for 8768).
constexpr uint32_t outputCapacity = 16384;

// An instance's first bytes, the same in every copy and version of this library that has them.
struct InstanceHeader
{
    uint64_t marker = instanceMarker;
    const WindowBridge* bridge = nullptr;
};

struct Instance
{
    // Must stay the first member: windowBridge reads the header straight from the start of any
    // handle.
    InstanceHeader header; // first
    const LV2_Descriptor* framework = nullptr;
    LV2_Handle inner = nullptr;
    uint32_t atomInput = 0;
    uint32_t atomOutput = 0;
    uint32_t latencyPort = 0;
    float latency = 0.0f;
    uint32_t firstControl = 0;
    // Built in instantiate, once the host's URID map has been found.
    std::optional<ControlPorts> controls;
    const LV2_Atom_Sequence* input = nullptr; // what the framework reads: the host's or our own
    LV2_Atom_Sequence* output = nullptr;
    LV2_URID atomString = 0;
    LV2_URID atomSequence = 0;
    LV2_URID atomChunk = 0;
    LV2_URID stateKey = 0;
    bool ownsInput = true; // the host left the port unconnected: our own buffer is connected
    bool ownsOutput = true;
    // Stands in for an unconnected atom input as a sequence with no events.
    LV2_Atom_Sequence emptyInput{};
    // Stands in for an unconnected atom output; its header tells the framework how much room it
    // has.
    alignas(LV2_Atom) unsigned char ownOutput[outputCapacity]{};

    // What the framework is given at instantiation, with the options mended.
    std::vector<LV2_Options_Option> options;
    // featureList holds pointers into features, and the options feature points into options, so
    // neither vector may change after mendFeatures.
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
};

Instance& instanceOf(LV2_Handle handle)
{
    return *static_cast<Instance*>(handle);
}

const void* findFeature(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

// The host's features, its options copied with 8-byte atom:Int values given as atom:Long.
void mendFeatures(Instance& instance, const LV2_Feature* const* features, const LV2_URID_Map& map)
{
    const LV2_URID atomInt = map.map(map.handle, LV2_ATOM__Int);
    const LV2_URID atomLong = map.map(map.handle, LV2_ATOM__Long);
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        if (std::strcmp((*feature)->URI, LV2_OPTIONS__options) != 0)
        {
            instance.features.push_back(**feature);
            continue;
        }
        for (auto* option = static_cast<const LV2_Options_Option*>((*feature)->data);
             option != nullptr && (option->key != 0 || option->value != nullptr); ++option)
        {
            instance.options.push_back(*option);
            // E.g. an atom:Int option of size 8 is retyped atom:Long; a 4-byte atom:Int is left as
            // it is.
            if (option->type == atomInt && option->size == sizeof(int64_t))
                instance.options.back().type = atomLong;
        }
        // The zeroed entry ends the copy as the host's list ends, with key 0 and a null value.
        instance.options.push_back({});
        // Its data is set only after the loop, when options has stopped growing.
        instance.features.push_back({LV2_OPTIONS__options, nullptr});
    }
    for (auto& feature : instance.features)
    {
        if (std::strcmp(feature.URI, LV2_OPTIONS__options) == 0)
            feature.data = instance.options.data();
        instance.featureList.push_back(&feature);
    }
    instance.featureList.push_back(nullptr);
}

void prepareOwnBuffers(Instance& instance)
{
    if (instance.ownsInput)
    {
        // The size covers only the body header, so a reader finds no events.
        instance.emptyInput.atom.size = sizeof(LV2_Atom_Sequence_Body);
        instance.emptyInput.atom.type = instance.atomSequence;
        instance.emptyInput.body = {};
    }
    if (instance.ownsOutput)
    {
        auto* atom = reinterpret_cast<LV2_Atom*>(instance.ownOutput);
        // The room left after the header, as a chunk, is how an output buffer announces its
        // capacity. This is rewritten before each block because the framework writes its output
        // over it.
        atom->size = outputCapacity - sizeof(LV2_Atom);
        atom->type = instance.atomChunk;
    }
}

struct RestoreContext
{
    LV2_State_Retrieve_Function retrieve;
    LV2_State_Handle handle;
    const Instance* instance;
};

const void* retrieveTypedState(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                               uint32_t* flags)
{
    const auto& context = *static_cast<const RestoreContext*>(handle);
    const void* data = context.retrieve(context.handle, key, size, type, flags);
    // Only the framework's state key is retyped, and only when the host gave type 0; other keys
    // keep whatever type the host gave.
    if (data != nullptr && type != nullptr && *type == 0 && key == context.instance->stateKey)
        *type = context.instance->atomString;
    return data;
}

const LV2_State_Interface* frameworkState(const Instance& instance)
{
    return static_cast<const LV2_State_Interface*>(instance.framework->extension_data(LV2_STATE__interface));
}

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                      uint32_t flags, const LV2_Feature* const* features)
{
    const auto& instance = instanceOf(handle);
    const auto* framework = frameworkState(instance);
    return framework != nullptr ? framework->save(instance.inner, store, state, flags, features)
                                : LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         uint32_t flags, const LV2_Feature* const* features)
{
    auto& instance = instanceOf(handle);
    const auto* framework = frameworkState(instance);
    if (framework == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    RestoreContext context{retrieve, state, &instance};
    const auto status = framework->restore(instance.inner, retrieveTypedState, &context, flags, features);
    if (status == LV2_STATE_SUCCESS)
        instance.controls->adoptPortValues(); // the restored values stand until a port moves
    return status;
}
} // namespace

LV2_Handle instantiate(const Plugin& plugin, const LV2_Descriptor* descriptor, double sampleRate,
                       const char* bundlePath, const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*>(findFeature(features, LV2_URID__map));
    if (map == nullptr)
        return nullptr; // the framework requires it too
    // One bridge per copy of the library; every instance points at it, so a window from another
    // copy can call back into the copy that made the instance.
    static const WindowBridge bridge{plugin.frameworkUi, frameworkInstance, controlPortIndex, currentValue};
    auto instance = std::make_unique<Instance>();
    instance->header.bridge = &bridge;
    instance->framework = plugin.framework;
    instance->atomInput = plugin.audioPorts;
    instance->atomOutput = plugin.audioPorts + 1;
    instance->latencyPort = plugin.audioPorts + 2;
    instance->latency = plugin.latency;
    instance->atomString = map->map(map->handle, LV2_ATOM__String);
    instance->atomSequence = map->map(map->handle, LV2_ATOM__Sequence);
    instance->atomChunk = map->map(map->handle, LV2_ATOM__Chunk);
    instance->stateKey = map->map(map->handle, plugin.stateKey);
    // E.g. with 4 audio ports the atom ports are 4 and 5, latency 6, and the eight control ports 9
    // to 16.
    instance->firstControl = plugin.audioPorts + frameworkPortsAfterAudio;
    instance->controls.emplace(*map, plugin.parameterUri);
    mendFeatures(*instance, features, *map);
    instance->inner = plugin.instantiate(descriptor, sampleRate, bundlePath, instance->featureList.data());
    if (instance->inner == nullptr)
        return nullptr;
    instance->input = &instance->emptyInput;
    instance->output = reinterpret_cast<LV2_Atom_Sequence*>(instance->ownOutput);
    prepareOwnBuffers(*instance);
    // The output is connected here, so a host that never connects it still leaves the framework a
    // place to write.
    plugin.framework->connect_port(instance->inner, instance->atomOutput, instance->output);
    return instance.release();
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = instanceOf(handle);
    // Ports in the added range are kept by ControlPorts and never reach the framework.
    if (port >= instance.firstControl && port < instance.firstControl + (uint32_t)ControlPorts::count)
    {
        instance.controls->connect((int)(port - instance.firstControl), static_cast<const float*>(data));
        return;
    }
    if (port == instance.atomInput)
    {
        instance.ownsInput = data == nullptr;
        instance.input = data != nullptr ? static_cast<const LV2_Atom_Sequence*>(data) : &instance.emptyInput;
        return; // connected for each block, with the control ports' changes
    }
    if (port == instance.atomOutput)
    {
        instance.ownsOutput = data == nullptr;
        instance.output = data != nullptr ? static_cast<LV2_Atom_Sequence*>(data)
                                          : reinterpret_cast<LV2_Atom_Sequence*>(instance.ownOutput);
        // The framework gets the own buffer in place of null.
        data = instance.output;
    }
    if (port == instance.latencyPort && data != nullptr)
        *static_cast<float*>(data) = instance.latency;
    instance.framework->connect_port(instance.inner, port, data);
}

void activate(LV2_Handle handle)
{
    const auto& instance = instanceOf(handle);
    if (instance.framework->activate != nullptr)
        instance.framework->activate(instance.inner);
}

void run(LV2_Handle handle, uint32_t frames)
{
    auto& instance = instanceOf(handle);
    // Restores the own buffers' headers before the framework reads or writes them this block.
    prepareOwnBuffers(instance);
    // Connected per block because the input may be this instance's merged copy rather than the
    // host's buffer.
    const auto* input = instance.controls->inputWithChanges(instance.input);
    instance.framework->connect_port(instance.inner, instance.atomInput,
                                     const_cast<LV2_Atom_Sequence*>(input)); // NOLINT: LV2 takes void*
    instance.framework->run(instance.inner, frames);
    // Reading the reports after run makes this block's own settings known before the next block
    // compares the ports.
    instance.controls->readReports(instance.output);
}

void deactivate(LV2_Handle handle)
{
    const auto& instance = instanceOf(handle);
    if (instance.framework->deactivate != nullptr)
        instance.framework->deactivate(instance.inner);
}

void cleanup(LV2_Handle handle)
{
    // Retakes ownership: the wrapper is freed after the framework's instance is cleaned up.
    const std::unique_ptr<Instance> instance(&instanceOf(handle));
    instance->framework->cleanup(instance->inner);
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface state{save, restore};
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

LV2_Handle frameworkInstance(LV2_Handle instance)
{
    return instanceOf(instance).inner;
}

uint32_t controlPortIndex(LV2_Handle instance, int index)
{
    return instanceOf(instance).firstControl + (uint32_t)index;
}

float currentValue(LV2_Handle instance, int index)
{
    return instanceOf(instance).controls->currentValue(index);
}

const WindowBridge* windowBridge(LV2_Handle instance)
{
    if (instance == nullptr)
        return nullptr;
    InstanceHeader header;
    // memcpy reads the first bytes without treating the handle as an InstanceHeader; any other
    // marker there gives null.
    std::memcpy(&header, instance, sizeof(header));
    return header.marker == instanceMarker ? header.bridge : nullptr;
}
} // namespace hostGuards

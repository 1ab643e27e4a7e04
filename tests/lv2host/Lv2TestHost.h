#pragma once

// A small LV2 host of the tests' own: it loads the built library with dlopen and connects,
// configures, saves and restores the plug-ins the way particular hosts do.
#include <gtest/gtest.h>

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lv2test
{
inline constexpr double sampleRate = 48000.0;
inline constexpr uint32_t blockLength = 1024;
inline const std::string pluginUri = QV_LV2_URI;
inline const std::string monoUri = pluginUri + "-mono";

// The host's URIDs: numbers from 1 in the order they are asked for.
struct UridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map feature{this, map};

    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridMap*>(handle)->uris;
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID)(i + 1);
        uris.emplace_back(uri);
        return (LV2_URID)uris.size();
    }
    LV2_URID operator()(const char* uri) { return map(this, uri); }
};

inline const LV2_Descriptor* findPlugin(const std::string& uri)
{
    static void* library = dlopen(QV_LV2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    auto* entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    for (uint32_t i = 0; entry != nullptr && entry(i) != nullptr; ++i)
        if (uri == entry(i)->URI)
            return entry(i);
    return nullptr;
}

// How a host hands over the block lengths.
enum class BlockLengths
{
    int32,      // atom:Int, 4 bytes, as LV2 defines it
    int64AsInt, // atom:Int, 8 bytes: Audacity
};

// One instance, its audio ports connected and, unless a test connects them, its atom ports not:
// PipeWire's filter-chain connects only the ports its graph uses.
struct Instance
{
    Instance(const std::string& uri, BlockLengths lengths = BlockLengths::int32)
        : descriptor(findPlugin(uri)), channels(uri == monoUri ? 1 : 2)
    {
        if (descriptor == nullptr)
            return;
        const LV2_URID atomInt = map(LV2_ATOM__Int);
        const bool wide = lengths == BlockLengths::int64AsInt;
        const void* value = wide ? static_cast<const void*>(&length64) : &length32;
        const auto size = wide ? (uint32_t)sizeof(length64) : (uint32_t)sizeof(length32);
        for (const char* key :
             {LV2_BUF_SIZE__minBlockLength, LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength})
            options.push_back({LV2_OPTIONS_INSTANCE, 0, map(key), size, atomInt, value});
        options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        const LV2_Feature mapFeature{LV2_URID__map, &map.feature};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, options.data()};
        const LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &bounded, nullptr};
        handle = descriptor->instantiate(descriptor, sampleRate, "", features);
        if (handle == nullptr)
            return;
        for (uint32_t c = 0; c < (uint32_t)channels; ++c)
        {
            descriptor->connect_port(handle, c, input[c].data());
            descriptor->connect_port(handle, (uint32_t)channels + c, output[c].data());
        }
        descriptor->activate(handle);
    }

    ~Instance()
    {
        if (handle != nullptr)
        {
            descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
    }

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // A block of a tone; returns the output's peak.
    float run()
    {
        for (auto& channel : input)
            for (uint32_t i = 0; i < blockLength; ++i)
                channel[i] = 0.25f * std::sin(0.05f * (float)(played + i));
        played += blockLength;
        descriptor->run(handle, blockLength);
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            for (const float sample : output[(size_t)c])
                peak = std::max(peak, std::abs(sample));
        return peak;
    }

    const LV2_State_Interface& state() const
    {
        return *static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    }

    UridMap map;
    const LV2_Descriptor* descriptor;
    int channels;
    LV2_Handle handle = nullptr;
    int32_t length32 = (int32_t)blockLength;
    int64_t length64 = (int64_t)blockLength;
    std::vector<LV2_Options_Option> options;
    std::array<std::array<float, blockLength>, 2> input{};
    std::array<std::array<float, blockLength>, 2> output{};
    uint32_t played = 0;
    std::array<float, 8> controls{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}; // the defaults

    // The framework's latency output, after the audio and atom ports.
    uint32_t latencyPort() const { return (uint32_t)channels * 2 + 2; }

    // Connects the control ports (after the framework's audio, atom, latency, free-wheeling and
    // enabled ports), as a host that knows control ports only does.
    void connectControls()
    {
        const auto first = (uint32_t)channels * 2 + 5;
        for (uint32_t i = 0; i < controls.size(); ++i)
            descriptor->connect_port(handle, first + i, &controls[i]);
    }
};

enum Control
{
    echo = 0,
    noise = 1,
    out = 6
};

// A saved state: its single property, as a host stores it.
struct SavedState
{
    uint32_t key = 0;
    std::string value;
    uint32_t type = 0;

    static LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                  uint32_t type, uint32_t)
    {
        auto& saved = *static_cast<SavedState*>(handle);
        saved = {key, std::string(static_cast<const char*>(value), size), type};
        return LV2_STATE_SUCCESS;
    }
};

inline SavedState save(Instance& instance)
{
    SavedState saved;
    EXPECT_EQ(instance.state().save(instance.handle, SavedState::store, &saved, 0, nullptr),
              LV2_STATE_SUCCESS);
    return saved;
}

// What a host hands back on restore: the saved property with the type it chooses.
struct Restoring
{
    const SavedState* saved;
    uint32_t typeGiven;

    static const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags)
    {
        const auto& restoring = *static_cast<const Restoring*>(handle);
        if (key != restoring.saved->key)
            return nullptr;
        *size = restoring.saved->value.size();
        *type = restoring.typeGiven;
        *flags = LV2_STATE_IS_POD;
        return restoring.saved->value.data();
    }
};

// Sets a parameter through a patch:Set message on the atom input, as Ardour and jalv do.
using PatchBuffer = std::array<uint8_t, 1024>;

// A sequence of patch:Set messages at frame 0, one per (parameter id, value), as Ardour and jalv
// send them.
inline void forgePatchSets(Instance& instance, PatchBuffer& buffer,
                           std::initializer_list<std::pair<const char*, float>> values)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &instance.map.feature);
    lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    for (const auto& [id, value] : values)
    {
        lv2_atom_forge_frame_time(&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&forge, &object, 0, instance.map(LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, instance.map(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, instance.map((pluginUri + ":" + id).c_str()));
        lv2_atom_forge_key(&forge, instance.map(LV2_PATCH__value));
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &object);
    }
    lv2_atom_forge_pop(&forge, &sequence);
}

inline void connectAtomInput(Instance& instance, void* buffer)
{
    instance.descriptor->connect_port(instance.handle, (uint32_t)instance.channels * 2, buffer);
}

inline void setParameter(Instance& instance, const char* id, float value)
{
    alignas(LV2_Atom) PatchBuffer buffer{};
    forgePatchSets(instance, buffer, {{id, value}});
    connectAtomInput(instance, buffer.data());
    instance.run();
    connectAtomInput(instance, nullptr);
}
} // namespace lv2test

/*
 * Turns the values of the control input ports into patch:Set events on the framework's atom input,
 * and follows what the framework reports setting on its atom output. Before each run,
 * inputWithChanges sends a port value only when it differs both from the last value read from that
 * port and from the value the plug-in is known to have. These events are forged at frame 0 ahead
 * of the host's own events, in a fixed buffer. After each run, readReports updates the known
 * values, so a port still holding an older value cannot overwrite them.
 */
#include "ControlPorts.h"
#include "processor/Parameters.h"

// The LV2 headers' own macros trip this warning inside them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/patch/patch.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// NaN compares unequal to every float, so an unknown value never matches a port's value.
constexpr float unknown = std::numeric_limits<float>::quiet_NaN();
// Room for one patch:Set event: its frame time and an object of two properties.
constexpr uint32_t bytesPerChange = 64;
} // namespace

const std::array<const char*, ControlPorts::count>& ControlPorts::ids()
{
    static const std::array<const char*, count> list{ParamIDs::echo,  ParamIDs::noise, ParamIDs::clarity,
                                                     ParamIDs::deess, ParamIDs::punch, ParamIDs::leveler,
                                                     ParamIDs::out,   ParamIDs::power};
    return list;
}

ControlPorts::ControlPorts(const LV2_URID_Map& map, const char* pluginUri)
{
    const auto urid = [&](const char* uri) { return map.map(map.handle, uri); };
    for (int i = 0; i < count; ++i)
    {
        // The mapping is done once here, so the audio thread compares URIDs only.
        parameters[(size_t)i] = urid((std::string(pluginUri) + ":" + ids()[(size_t)i]).c_str());
        known[(size_t)i] = unknown;
        current[(size_t)i].store(unknown);
    }
    sequenceType = urid(LV2_ATOM__Sequence);
    objectType = urid(LV2_ATOM__Object);
    floatType = urid(LV2_ATOM__Float);
    uridType = urid(LV2_ATOM__URID);
    patchSet = urid(LV2_PATCH__Set);
    patchProperty = urid(LV2_PATCH__property);
    patchValue = urid(LV2_PATCH__value);
}

const LV2_Atom_Sequence* ControlPorts::inputWithChanges(const LV2_Atom_Sequence* input)
{
    // Cleared as it is read, so a restore's adoption covers one block: the ports' present values
    // are taken as seen without being sent.
    const bool adopt = adopting.exchange(false);
    std::array<bool, count> changed{};
    int changes = 0;
    for (size_t i = 0; i < (size_t)count; ++i)
    {
        if (ports[i] == nullptr || !std::isfinite(*ports[i]))
            continue;
        const float value = *ports[i];
        // E.g. a port last read as 0.5 now reads 0.7. If the window already set 0.7, it matches
        // known and is only recorded; if known is 0.3, it is sent.
        if (adopt || (seenAny[i] && value == seen[i]) || value == known[i])
        {
            seen[i] = value;
            seenAny[i] = true;
            continue;
        }
        changed[i] = true;
        ++changes;
    }
    if (changes == 0)
        return input;
    const bool hostSequence = input != nullptr && input->atom.type == sequenceType;
    const uint32_t hostBytes = hostSequence ? input->atom.size : 0;
    // Worked number: 3 changes over a 1000-byte host body need 8 + 1000 + 192 bytes of the 16384.
    if (sizeof(LV2_Atom) + hostBytes + (size_t)changes * bytesPerChange > capacity)
        return input; // the changes wait for a block with room

    LV2_Atom_Forge forge{};
    forge.Float = floatType;
    forge.URID = uridType;
    forge.Object = objectType;
    forge.Sequence = sequenceType;
    // The forge is not initialised from a map here, so the URIDs it writes are set by hand.
    lv2_atom_forge_set_buffer(&forge, merged.data(), merged.size());
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    for (size_t i = 0; i < (size_t)count; ++i)
        if (changed[i])
        {
            seen[i] = known[i] = *ports[i];
            seenAny[i] = true;
            current[i].store(known[i], std::memory_order_relaxed);
            lv2_atom_forge_frame_time(&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object(&forge, &object, 0, patchSet);
            lv2_atom_forge_key(&forge, patchProperty);
            lv2_atom_forge_urid(&forge, parameters[i]);
            lv2_atom_forge_key(&forge, patchValue);
            lv2_atom_forge_float(&forge, known[i]);
            lv2_atom_forge_pop(&forge, &object);
        }
    if (hostSequence)
        for (const auto* event = lv2_atom_sequence_begin(&input->body);
             !lv2_atom_sequence_is_end(&input->body, input->atom.size, event);
             event = lv2_atom_sequence_next(event))
        {
            // The host's events keep their own frame times after the frame-0 changes, so the
            // sequence stays in time order.
            lv2_atom_forge_frame_time(&forge, event->time.frames);
            lv2_atom_forge_write(&forge, &event->body, (uint32_t)sizeof(LV2_Atom) + event->body.size);
            // Pads each copied body so that the next event header starts on an 8-byte boundary.
            lv2_atom_forge_pad(&forge, event->body.size);
        }
    lv2_atom_forge_pop(&forge, &sequence);
    return reinterpret_cast<const LV2_Atom_Sequence*>(merged.data());
}

void ControlPorts::readReports(const LV2_Atom_Sequence* output)
{
    if (output == nullptr || output->atom.type != sequenceType)
        return;
    for (const auto* event = lv2_atom_sequence_begin(&output->body);
         !lv2_atom_sequence_is_end(&output->body, output->atom.size, event);
         event = lv2_atom_sequence_next(event))
    {
        if (event->body.type != objectType)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != patchSet)
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, patchProperty, &property, patchValue, &value, 0);
        // Skips objects without both a URID property and a float value; a property naming none of
        // the ports updates nothing.
        if (property == nullptr || value == nullptr || property->type != uridType || value->type != floatType)
            continue;
        const auto parameter = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
        for (size_t i = 0; i < (size_t)count; ++i)
            if (parameters[i] == parameter)
            {
                known[i] = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
                current[i].store(known[i], std::memory_order_relaxed);
            }
    }
}

#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The parameters as LV2 control input ports, for hosts that know no patch messages (Audacity,
// PipeWire's filter-chain). The framework's instance still takes its values as patch:Set messages:
// a port value is passed on as one when the port changes, and never over a value that the plug-in
// set itself since (from its window or a restored state), which the framework reports on its atom
// output and which the window hands to the host. Real-time safe: nothing here allocates or waits.
class ControlPorts
{
public:
    static constexpr int count = 8; // echo, noise, clarity, deess, punch, leveler, out, power

    // The parameter ids in port order.
    static const std::array<const char*, count>& ids();

    ControlPorts(const LV2_URID_Map& map, const char* pluginUri);

    void connect(int index, const float* port) { ports[(size_t)index] = port; }

    // After a state is restored: the ports' values as they stand are not applied.
    void adoptPortValues() { adopting.store(true); }

    // Before the framework runs: `input`, or (when a port changed) our own copy of it with the
    // changes in front, as patch:Set events at frame 0.
    const LV2_Atom_Sequence* inputWithChanges(const LV2_Atom_Sequence* input);

    // After the framework ran: the values it reports having set itself.
    void readReports(const LV2_Atom_Sequence* output);

    // The parameter's value as the plug-in has it (from a port, its window or a restored state),
    // for the window to hand to the host; NaN before any.
    float currentValue(int index) const { return current[(size_t)index].load(std::memory_order_relaxed); }

private:
    void appendChange(int index, float value);

    std::array<const float*, count> ports{};
    std::array<float, count> seen{};  // each port's value as last read
    std::array<float, count> known{}; // each parameter's value as far as this knows; NaN: not known
    std::array<bool, count> seenAny{};
    std::array<std::atomic<float>, count> current;
    std::array<LV2_URID, count> parameters{};
    std::atomic<bool> adopting{false};
    LV2_URID sequenceType, objectType, floatType, patchSet, patchProperty, patchValue, uridType;

    static constexpr uint32_t capacity = 16384;
    alignas(LV2_Atom_Sequence) std::array<uint8_t, capacity> merged{};
};

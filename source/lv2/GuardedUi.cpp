/*
 * Wraps the framework's LV2 window so that it works with the plug-in instance made by the same
 * copy of this library. instantiate finds that instance through instance-access and reads its
 * bridge. It then hands the framework's window the framework's own instance in place of the
 * wrapper. Later calls reach that copy's window through the bridge. portEvent records what the
 * host reports for the control ports, and idle first writes to the host each value the plug-in set
 * that the host lacks, then runs the framework's idle.
 */
#include "GuardedUi.h"
#include "ControlPorts.h"
#include "HostGuards.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace guardedUi
{
namespace
{
struct Ui
{
    const hostGuards::WindowBridge* bridge = nullptr; // of the copy of this library that made the plug-in
    LV2UI_Handle inner = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    LV2_Handle plugin = nullptr;
    // Each control port's value as the host has it: from its port events and our own writes.
    std::array<float, ControlPorts::count> hostValues{};
};

Ui& uiOf(LV2UI_Handle handle)
{
    return *static_cast<Ui*>(handle);
}

const void* frameworkExtension(const Ui& ui, const char* uri)
{
    const auto* framework = ui.bridge->frameworkUi;
    return framework->extension_data != nullptr ? framework->extension_data(uri) : nullptr;
}

// What the plug-in set itself and the host does not have yet goes to the host's control ports.
void writeToHost(Ui& ui)
{
    if (ui.write == nullptr)
        return;
    for (int i = 0; i < ControlPorts::count; ++i)
    {
        // NaN means the plug-in has no value yet. Comparing with hostValues sends each value once:
        // 0.7 is written and recorded, and a later idle with 0.7 sends nothing.
        float value = ui.bridge->currentValue(ui.plugin, i);
        auto& host = ui.hostValues[(size_t)i];
        if (std::isnan(value) || value == host)
            continue;
        host = value;
        // The port index comes from the instance's copy of the library, so it matches the ports
        // that copy laid out.
        ui.write(ui.controller, ui.bridge->controlPortIndex(ui.plugin, i), sizeof(float), 0, &value);
    }
}

LV2UI_Handle instantiate(const LV2UI_Descriptor* descriptor, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features)
{
    auto ui = std::make_unique<Ui>();
    ui->write = write;
    ui->controller = controller;
    // NaN matches nothing, so every parameter the plug-in already has a value for is written on
    // the first idle.
    ui->hostValues.fill(std::numeric_limits<float>::quiet_NaN());
    // Copies are kept so the instance-access entry can be pointed at the framework's instance
    // without touching the host's array.
    std::vector<LV2_Feature> copies;
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        copies.push_back(**feature);
    std::vector<const LV2_Feature*> list;
    for (auto& feature : copies)
    {
        if (std::strcmp(feature.URI, LV2_INSTANCE_ACCESS_URI) == 0)
        {
            ui->plugin = feature.data;
            ui->bridge = hostGuards::windowBridge(feature.data);
            if (ui->bridge == nullptr)
                return nullptr; // not an instance of this library (an older copy's, for one)
            feature.data = ui->bridge->frameworkInstance(feature.data);
        }
        list.push_back(&feature);
    }
    list.push_back(nullptr);
    if (ui->bridge == nullptr)
        return nullptr; // the framework's window needs the instance
    ui->inner = ui->bridge->frameworkUi->instantiate(descriptor, pluginUri, bundlePath, write, controller,
                                                     widget, list.data());
    // On failure the unique_ptr frees the wrapper; otherwise the host owns it until cleanup.
    return ui->inner != nullptr ? ui.release() : nullptr;
}

void cleanup(LV2UI_Handle handle)
{
    // Retakes ownership so that the wrapper is freed after the framework's window is cleaned up.
    const std::unique_ptr<Ui> ui(&uiOf(handle));
    ui->bridge->frameworkUi->cleanup(ui->inner);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    auto& ui = uiOf(handle);
    // Float values on this plug-in's control ports are only recorded, never passed to the
    // framework's window, which has no such ports to show; every other event is forwarded.
    if (format == 0 && size == sizeof(float))
        for (int i = 0; i < ControlPorts::count; ++i)
            if (port == ui.bridge->controlPortIndex(ui.plugin, i))
            {
                std::memcpy(&ui.hostValues[(size_t)i], buffer, sizeof(float));
                return;
            }
    if (ui.bridge->frameworkUi->port_event != nullptr)
        ui.bridge->frameworkUi->port_event(ui.inner, port, size, format, buffer);
}

int idle(LV2UI_Handle handle)
{
    auto& ui = uiOf(handle);
    writeToHost(ui);
    const auto* idle =
        static_cast<const LV2UI_Idle_Interface*>(frameworkExtension(ui, LV2_UI__idleInterface));
    // With no idle interface in the framework's window, 0 is returned, which keeps the window
    // open.
    return idle != nullptr ? idle->idle(ui.inner) : 0;
}

int resize(LV2UI_Feature_Handle handle, int width, int height)
{
    const auto& ui = uiOf(handle);
    const auto* resize = static_cast<const LV2UI_Resize*>(frameworkExtension(ui, LV2_UI__resize));
    // Returns 1, a failure, when the framework's window offers no resize.
    return resize != nullptr ? resize->ui_resize(ui.inner, width, height) : 1;
}

const LV2_Options_Interface* frameworkOptions(const Ui& ui)
{
    return static_cast<const LV2_Options_Interface*>(frameworkExtension(ui, LV2_OPTIONS__interface));
}

uint32_t getOptions(LV2_Handle handle, LV2_Options_Option* options)
{
    const auto& ui = uiOf(handle);
    const auto* interface = frameworkOptions(ui);
    return interface != nullptr ? interface->get(ui.inner, options) : (uint32_t)LV2_OPTIONS_ERR_UNKNOWN;
}

uint32_t setOptions(LV2_Handle handle, const LV2_Options_Option* options)
{
    const auto& ui = uiOf(handle);
    const auto* interface = frameworkOptions(ui);
    return interface != nullptr ? interface->set(ui.inner, options) : (uint32_t)LV2_OPTIONS_ERR_UNKNOWN;
}

const void* extensionData(const char* uri)
{
    // These interfaces are offered whether or not the framework's window has them; each forwards
    // the call and returns a failure value when it does not.
    static const LV2UI_Idle_Interface idleInterface{idle};
    static const LV2UI_Resize resizeInterface{nullptr, resize};
    static const LV2_Options_Interface optionsInterface{getOptions, setOptions};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
        return &optionsInterface;
    return nullptr;
}
} // namespace

LV2UI_Descriptor wrap(const LV2UI_Descriptor& frameworkUi)
{
    // Only the URI comes from the framework's descriptor; every function is this wrapper's.
    return {frameworkUi.URI, instantiate, cleanup, portEvent, extensionData};
}
} // namespace guardedUi

#include "Lv2TestHost.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

using namespace lv2test;

namespace
{
// What the window writes to the host's control ports, by port index.
struct Written
{
    std::map<uint32_t, float> values;

    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                      const void* buffer)
    {
        if (protocol == 0 && size == sizeof(float))
            static_cast<Written*>(controller)->values[port] = *static_cast<const float*>(buffer);
    }
};

// The plug-in's window, opened in an X window of the test's own, the way jalv or Ardour embed it.
struct PluginWindow
{
    explicit PluginWindow(Instance& plugin)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        // As toolkit hosts do: an X error is reported, not fatal (the framework sets properties
        // that a display without a window manager refuses).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
        XFlush(display);
        auto* entry = reinterpret_cast<LV2UI_DescriptorFunction>(
            dlsym(dlopen(QV_LV2_LIBRARY, RTLD_NOW | RTLD_LOCAL), "lv2ui_descriptor"));
        descriptor = entry != nullptr ? entry(0) : nullptr;
        if (descriptor == nullptr)
            return;
        const LV2_Feature access{LV2_INSTANCE_ACCESS_URI, plugin.handle};
        const LV2_Feature map{LV2_URID__map, &plugin.map.feature};
        auto* parentId =
            reinterpret_cast<void*>(parent); // NOLINT(performance-no-int-to-ptr): as LV2 passes it
        const LV2_Feature parentFeature{LV2_UI__parent, parentId};
        const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        const LV2_Feature* features[] = {&access, &map, &parentFeature, &idleFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        handle = descriptor->instantiate(descriptor, pluginUri.c_str(), "", Written::write, &written, &widget,
                                         features);
    }

    ~PluginWindow()
    {
        if (handle != nullptr)
            descriptor->cleanup(handle);
        if (display != nullptr)
        {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }

    PluginWindow(const PluginWindow&) = delete;
    PluginWindow& operator=(const PluginWindow&) = delete;

    void idle(int times)
    {
        const auto* idle =
            static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        for (int i = 0; i < times && idle != nullptr; ++i)
            idle->idle(handle);
    }

    Display* display = nullptr;
    ::Window parent = 0;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    Written written;
};
} // namespace

// Values the plug-in sets itself with its window open (here: a state restored) reach the host's
// control ports through the window, so that a host's controls follow the window.
TEST(Lv2Window, ValuesThePlugInSetsReachTheHostsControls)
{
    Instance plugin(pluginUri);
    ASSERT_NE(plugin.handle, nullptr);
    plugin.connectControls();
    plugin.run();
    PluginWindow window(plugin);
    ASSERT_NE(window.display, nullptr) << "no X display";
    ASSERT_NE(window.handle, nullptr);

    Instance source(pluginUri);
    setParameter(source, "echo", 80.0f);
    setParameter(source, "noise", 40.0f);
    const auto saved = save(source);
    Restoring restoring{&saved, saved.type};
    ASSERT_EQ(plugin.state().restore(plugin.handle, Restoring::retrieve, &restoring, 0, nullptr),
              LV2_STATE_SUCCESS);
    plugin.run();
    window.idle(5);

    const uint32_t first = (uint32_t)plugin.channels * 2 + 5;
    ASSERT_EQ(window.written.values.count(first + echo), 1u);
    EXPECT_EQ(window.written.values[first + echo], 80.0f);
    EXPECT_EQ(window.written.values[first + noise], 40.0f);

    // The host takes them on its ports: the plug-in applies nothing more, and its state stands.
    for (const auto& [port, value] : window.written.values)
        plugin.controls[port - first] = value;
    plugin.run();
    EXPECT_EQ(save(plugin).value, saved.value);
}

#pragma once

// While one exists, processors created on this thread start with mono buses instead of stereo.
// The LV2 bundle's mono plug-in uses it around the framework's own instantiation, which creates
// the processor through createPluginFilter and fixes its ports by the buses it starts with.
class MonoLayoutRequest
{
public:
    MonoLayoutRequest();
    ~MonoLayoutRequest();
    MonoLayoutRequest(const MonoLayoutRequest&) = delete;
    MonoLayoutRequest& operator=(const MonoLayoutRequest&) = delete;

    static bool isActive() noexcept;

private:
    bool wasActive;
};

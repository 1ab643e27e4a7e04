// Prints the latency that the LV2 plug-in reports on its latency port after one block, as a host
// reads it. Usage: lv2-reported-latency [URI] (default: the stereo plug-in)
#include "Lv2TestHost.h"

#include <cstdio>

int main(int argc, char** argv)
{
    lv2test::Instance instance(argc > 1 ? argv[1] : lv2test::pluginUri);
    if (instance.handle == nullptr)
    {
        std::fprintf(stderr, "the plug-in could not be instantiated from %s\n", QV_LV2_LIBRARY);
        return 1;
    }
    float latency = -1.0f;
    instance.descriptor->connect_port(instance.handle, instance.latencyPort(), &latency);
    instance.run();
    if (latency < 0.0f)
    {
        std::fprintf(stderr, "the plug-in wrote no latency\n");
        return 1;
    }
    std::printf("%.0f\n", latency);
    return 0;
}

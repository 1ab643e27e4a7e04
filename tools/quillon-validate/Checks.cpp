/*
 * The table of every check, with a name, a one-line description and the function that runs it.
 */
#include "Checks.h"

const std::vector<Check>& allChecks()
{
    // Built once, on the first call, and listed in the order the checks run.
    static const std::vector<Check> checks{
        {"lifecycle", "20 create/destroy cycles, two instances at once", checkLifecycle},
        {"buses", "mono and stereo layouts accepted, others refused, default restored", checkBuses},
        {"grid", "sample rates x block sizes x layouts: output finite, no subnormals", checkProcessingGrid},
        {"latency", "1024 at every rate; amounts at 0, power off and host bypass", checkLatency},
        {"automation", "random parameter values every 32 samples", checkAutomation},
        {"parameters", "IDs, names, value texts and typed text", checkParameters},
        {"state", "restore and save, A/B slots, states of earlier builds", checkState},
        {"threads", "audio, parameter and message threads at once", checkThreads},
    };
    return checks;
}

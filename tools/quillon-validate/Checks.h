/*
 * Declares the check table and the check functions it lists.
 */
#pragma once

#include "Host.h"

#include <functional>

// One entry of the table: a short name, what the check covers, and the function that runs it
// against a host and a report.
struct Check
{
    const char* name;
    const char* what;
    std::function<void(PluginHost&, Report&)> run;
};

// Every check, in the order they run.
const std::vector<Check>& allChecks();

void checkLifecycle(PluginHost& host, Report& report);
void checkBuses(PluginHost& host, Report& report);
void checkProcessingGrid(PluginHost& host, Report& report);
void checkLatency(PluginHost& host, Report& report);
void checkAutomation(PluginHost& host, Report& report);
void checkParameters(PluginHost& host, Report& report);
void checkState(PluginHost& host, Report& report);
void checkThreads(PluginHost& host, Report& report);

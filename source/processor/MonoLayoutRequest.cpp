/*
 * A thread-local flag, set while a request lives and put back to its earlier value afterwards, so
 * requests nest.
 */
#include "processor/MonoLayoutRequest.h"

namespace
{
thread_local bool monoRequested = false;
}

MonoLayoutRequest::MonoLayoutRequest() : wasActive(monoRequested)
{
    monoRequested = true;
}

MonoLayoutRequest::~MonoLayoutRequest()
{
    monoRequested = wasActive;
}

bool MonoLayoutRequest::isActive() noexcept
{
    return monoRequested;
}

/*
 * Records which of SIGTERM, SIGINT or SIGHUP arrived in a lock-free atomic. The handler only
 * stores to it, and ordinary code polls it later.
 */
#include "standalone/QuitSignals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace
{
std::atomic<int> quitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void onQuitSignal(int signal)
{
    // A later signal overwrites the one stored before it.
    quitSignal.store(signal);
}
} // namespace

void QuitSignals::install()
{
    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int QuitSignals::received() noexcept
{
    return quitSignal.load();
}

#include "files/Interrupts.h"

#include <csignal>
#include <initializer_list>

namespace
{
std::atomic<bool> stopping{false};
std::atomic<int> firstSignal{0};

static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void onSignal(int signal)
{
    interrupt(signal);
}
} // namespace

void interrupt(int signal) noexcept
{
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    stopping.store(true);
}

const std::atomic<bool>& interrupted() noexcept
{
    return stopping;
}

int interruptingSignal() noexcept
{
    return firstSignal.load();
}

void catchInterrupts()
{
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigset_t caught;
    sigemptyset(&caught);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE})
    {
        struct sigaction previous
        {
        };
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN && signal != SIGTERM && signal != SIGPIPE)
            continue;
        // No SA_RESTART: a write blocked on a stalled pipe returns, so the run can stop.
        sigaction(signal, &action, nullptr);
        sigaddset(&caught, signal);
    }
    sigprocmask(SIG_UNBLOCK, &caught, nullptr);

    // A file size limit then fails the write that meets it (EFBIG), which is reported like any
    // other failed write, instead of killing the run with its temporaries in place.
    ::signal(SIGXFSZ, SIG_IGN);
}

// SIGINT and SIGTERM during chipwright-cli write, with sigaction: the handler only sets the flag.
#include "cli/Interrupt.h"

#include <csignal>
#include <unistd.h>

namespace
{
std::atomic<int> g_nSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");
struct sigaction g_oldInt, g_oldTerm;

extern "C" void OnSignal(int nSignal)
{
    int nNone = 0;
    // Async-signal-safe only: the atomic, and _exit for the second signal.
    if (!g_nSignal.compare_exchange_strong(nNone, nSignal))
        _exit(128 + nSignal);
}
} // namespace

CInterruptCatch::CInterruptCatch()
{
    g_nSignal.store(0);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
}

CInterruptCatch::~CInterruptCatch()
{
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
}

const std::atomic<int>& CInterruptCatch::Flag()
{
    return g_nSignal;
}

const char* CInterruptCatch::Name()
{
    return g_nSignal.load() == SIGTERM ? "SIGTERM" : "SIGINT";
}

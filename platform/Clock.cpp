// The clock seam: the installed clock and the real one.
#include "platform/Clock.h"

#ifdef _WIN32
#include <mmsystem.h>
#elif defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace kqplatform;

namespace
{
// With a wait hook, a long pause runs it at least this often.
const std::chrono::milliseconds HOOK_SLICE(50);

class CRealClock : public CClock
{
public:
    void Pause(DWORD ms) override
    {
#ifdef _WIN32
        // Windows pauses in steps of its timer, 15.6 ms unless asked otherwise: the 1 ms waits
        // of the line (an FTDI port's reply byte, the quiet look after a reply) need 1 ms steps,
        // asked for once for the life of the process.
        static const bool s_bFineTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
        (void)s_bFineTimer;
#elif defined(__linux__)
        // Linux lets a sleeping thread wake up to 50 us late, to group wake-ups; the pauses
        // between status polls should end when they are due. Per thread, asked once for each.
        static thread_local const bool s_bFineTimer = prctl(PR_SET_TIMERSLACK, 1UL) == 0;
        (void)s_bFineTimer;
#endif
        if (!HasWaitHook())
        {
            ::Sleep(ms);
            return;
        }
        // The hook's own time comes out of the pause, so that the pause still ends on time.
        auto now = std::chrono::steady_clock::now();
        const auto deadline = now + std::chrono::milliseconds(ms);
        while (now < deadline)
        {
            Waiting();
            now = std::chrono::steady_clock::now();
            if (now < deadline)
                std::this_thread::sleep_until(std::min(deadline, now + HOOK_SLICE));
            now = std::chrono::steady_clock::now();
        }
    }
};

CRealClock g_realClock;
std::atomic<CClock*> g_pClock{&g_realClock};
std::atomic<CClock::TWaitHook> g_pfnWaitHook{nullptr};
} // namespace

void CClock::Sleep(DWORD ms)
{
    CClock* pClock = g_pClock.load(std::memory_order_acquire);
    pClock->Pause(ms);
    // The real clock runs the hook inside its pause; others take no real time to wait on.
    if (pClock != &g_realClock)
        Waiting();
}

CClock::TWaitHook CClock::SetWaitHook(TWaitHook pfnHook)
{
    return g_pfnWaitHook.exchange(pfnHook, std::memory_order_acq_rel);
}

void CClock::Waiting()
{
    if (TWaitHook pfnHook = g_pfnWaitHook.load(std::memory_order_acquire))
        pfnHook();
}

bool CClock::HasWaitHook()
{
    return g_pfnWaitHook.load(std::memory_order_acquire) != nullptr;
}

uint64_t CClock::Now() const
{
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t CClock::Ticks()
{
    return g_pClock.load(std::memory_order_acquire)->Now();
}

CClock* CClock::Install(CClock* pClock)
{
    return g_pClock.exchange(pClock ? pClock : &g_realClock, std::memory_order_acq_rel);
}

CClock& CClock::Real()
{
    return g_realClock;
}

// The clock seam: the installed clock and the real one.
#include "platform/Clock.h"

#ifdef _WIN32
#include <mmsystem.h>
#elif defined(__linux__)
#include <cerrno>
#include <ctime>
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace kqplatform;

namespace kqplatform
{

namespace
{
// With a wait hook, a long pause runs it at least this often.
const std::chrono::milliseconds HOOK_SLICE(50);

#ifdef _WIN32
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A waitable timer per thread: of high resolution where the system has one (Windows 10 1803
// on), else one of the 1 ms timer period, for the whole waits only.
class CThreadTimer
{
public:
    CThreadTimer()
    {
        m_hTimer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
        m_bHighResolution = m_hTimer != nullptr;
        if (!m_hTimer)
            m_hTimer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    ~CThreadTimer()
    {
        if (m_hTimer)
            CloseHandle(m_hTimer);
    }
    CThreadTimer(const CThreadTimer&) = delete;
    CThreadTimer& operator=(const CThreadTimer&) = delete;

    // Waits about us microseconds, never longer; with a coarse timer only what lies a whole
    // timer period before the end.
    void Wait(long long us)
    {
        const long long nWait = m_bHighResolution ? us : us - 1000;
        if (!m_hTimer || nWait <= 0)
            return;
        LARGE_INTEGER due;
        due.QuadPart = -nWait * 10; // relative, in 100 ns
        if (SetWaitableTimer(m_hTimer, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(m_hTimer, INFINITE);
    }

private:
    HANDLE m_hTimer = nullptr;
    bool m_bHighResolution = false;
};
#endif

// Sleeps until the deadline of the monotonic clock, to the microsecond where the system can.
void WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
#ifdef _WIN32
    // The steady clock is the performance counter here: the timer waits the most of it, and
    // what is left below the timer's grain is waited out yielding.
    static thread_local CThreadTimer t_timer;
    auto now = steady_clock::now();
    if (now >= deadline)
        return;
    t_timer.Wait(duration_cast<microseconds>(deadline - now).count());
    while (steady_clock::now() < deadline)
        SwitchToThread();
#elif defined(__linux__)
    // The steady clock is CLOCK_MONOTONIC: a deadline on it, not a length, so that a signal
    // that wakes the thread does not lengthen the wait.
    const auto nNs = duration_cast<nanoseconds>(deadline.time_since_epoch()).count();
    timespec due{static_cast<time_t>(nNs / 1000000000), static_cast<long>(nNs % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR)
    {
    }
#else
    std::this_thread::sleep_until(deadline);
#endif
}

class CRealClock : public CClock
{
public:
    void Pause(DWORD ms) override
    {
        FineTimer();
        if (!HasWaitHook())
        {
            ::Sleep(ms);
            return;
        }
        WaitWithHook(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
    }

    void PauseUs(uint64_t us) override
    {
        FineTimer();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
        if (!HasWaitHook())
            WaitUntil(deadline);
        else
            WaitWithHook(deadline);
    }

    uint64_t NowUs() const override
    {
        using namespace std::chrono;
        return static_cast<uint64_t>(
            duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }

private:
    static void FineTimer()
    {
#ifdef _WIN32
        // Windows pauses in steps of its timer, 15.6 ms unless asked otherwise: the 1 ms waits
        // of the line (an FTDI port's reply byte) need 1 ms steps, asked for once for the life
        // of the process.
        static const bool s_bFineTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
        (void)s_bFineTimer;
#elif defined(__linux__)
        // Linux lets a sleeping thread wake up to 50 us late, to group wake-ups; the pauses
        // between status polls and the quiet looks should end when they are due. Per thread,
        // asked once for each.
        static thread_local const bool s_bFineTimer = prctl(PR_SET_TIMERSLACK, 1UL) == 0;
        (void)s_bFineTimer;
#endif
    }

    // The hook's own time comes out of the pause, so that the pause still ends on time.
    static void WaitWithHook(std::chrono::steady_clock::time_point deadline)
    {
        auto now = std::chrono::steady_clock::now();
        while (now < deadline)
        {
            Waiting();
            now = std::chrono::steady_clock::now();
            if (now < deadline)
                WaitUntil(std::min(deadline, now + HOOK_SLICE));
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

void CClock::SleepUs(uint64_t us)
{
    CClock* pClock = g_pClock.load(std::memory_order_acquire);
    pClock->PauseUs(us);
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

void CClock::PauseUs(uint64_t us)
{
    Pause(static_cast<DWORD>((us + 999) / 1000));
}

uint64_t CClock::NowUs() const
{
    return Now() * 1000u;
}

uint64_t CClock::TicksUs()
{
    return g_pClock.load(std::memory_order_acquire)->NowUs();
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
} // namespace kqplatform

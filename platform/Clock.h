// The one clock through which every pause of the system goes; tests install a virtual one.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

namespace kqplatform
{

class CClock
{
public:
    virtual ~CClock() = default;

    // Pauses the calling thread for ms milliseconds, on this clock.
    virtual void Pause(DWORD ms) = 0;
    // Milliseconds on this clock since an arbitrary start; the real clock's is monotonic time.
    virtual uint64_t Now() const;
    // Pauses for us microseconds: the real clock to a deadline of that grain; a clock that keeps
    // only milliseconds pauses the whole milliseconds that cover it.
    virtual void PauseUs(uint64_t us);
    // Microseconds on this clock, from the same start as Now.
    virtual uint64_t NowUs() const;

    // The time of the installed clock, for durations that tests can follow.
    static uint64_t Ticks();
    static uint64_t TicksUs();

    // Every pause of the system: forwards to the installed clock.
    static void Sleep(DWORD ms);
    // The pauses shorter than the millisecond grain: the quiet looks of the line.
    static void SleepUs(uint64_t us);

    // Installs a clock and returns the one it replaces; null puts the real clock back.
    static CClock* Install(CClock* pClock);

    // The clock that pauses for real, with the platform's Sleep.
    static CClock& Real();

    // Called during every pause (the real clock: at its start and every 50 ms; others: after it)
    // and during long port waits, on the waiting thread, so that a window system above can be
    // kept answering; returns the hook it replaces (null: none).
    typedef void (*TWaitHook)();
    static TWaitHook SetWaitHook(TWaitHook pfnHook);
    // Runs the wait hook, if any.
    static void Waiting();
    static bool HasWaitHook();
};

// Installs a clock for the life of a scope.
class CClockScope
{
public:
    explicit CClockScope(CClock& clock) : m_pPrevious(CClock::Install(&clock)) {}
    ~CClockScope() { CClock::Install(m_pPrevious); }
    CClockScope(const CClockScope&) = delete;
    CClockScope& operator=(const CClockScope&) = delete;

private:
    CClock* m_pPrevious;
};
} // namespace kqplatform

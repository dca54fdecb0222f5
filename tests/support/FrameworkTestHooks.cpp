// The framework's test seams: the message-box hook and the table of timers set through CWnd,
// taken over through the core's hooks as the program starts.
#include "tests/support/FrameworkTestHooks.h"

#include "framework/Backend.h"
#include "framework/private/CoreHooks.h"

#include <map>
#include <utility>

namespace
{
// Puts the framework's message boxes and timer calls behind one table of hooks, which a static
// object installs. A timer set for a window is entered under its window and id, whether or not a
// system timer stands behind it, and stays until it is killed or its window goes. Firing a timer
// and asking its period look only at that table, so both work alike in either mode.
TMessageBoxHook g_messageBoxHook;
bool g_bManualTimers = false;

struct CTimerKey
{
    HWND hWnd;
    UINT_PTR nIDEvent;
    bool operator<(const CTimerKey& other) const
    {
        // Ordering by window first keeps one window's timers side by side, which HookedWindowGone
        // relies on.
        return hWnd != other.hWnd ? hWnd < other.hWnd : nIDEvent < other.nIDEvent;
    }
};

struct CTimer
{
    UINT nElapse;
    bool bManual; // set while timers were manual: the system knows nothing of it
};

std::map<CTimerKey, CTimer>& Timers()
{
    // Built at first use, so a timer set during another file's static initialisation finds it
    // ready.
    static std::map<CTimerKey, CTimer> s_timers;
    return s_timers;
}

const UINT g_nMinimumElapse = 10;

int HookedMessageBox(HWND hOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    if (g_messageBoxHook)
        return g_messageBoxHook(CMessageBoxCall{hOwner, lpszText != nullptr ? lpszText : "",
                                                lpszCaption != nullptr ? lpszCaption : "", nType});
    return ::MessageBox(hOwner, lpszText, lpszCaption, nType);
}

BOOL HookedKillTimer(HWND hWnd, UINT_PTR nIDEvent)
{
    auto it = Timers().find(CTimerKey{hWnd, nIDEvent});
    if (it == Timers().end())
        return !g_bManualTimers && ::KillTimer(hWnd, nIDEvent);
    // Read before the erase, which ends the entry's life; a manual timer then counts as killed
    // without asking the system.
    bool bManual = it->second.bManual;
    Timers().erase(it);
    return bManual || ::KillTimer(hWnd, nIDEvent);
}

UINT_PTR HookedSetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    // Drops an earlier timer of this id, in whichever mode it was set, so no system timer ticks on
    // behind a manual entry.
    HookedKillTimer(hWnd, nIDEvent);
    if (!g_bManualTimers && ::SetTimer(hWnd, nIDEvent, nElapse, lpfnTimer) == 0)
        return 0;
    if (hWnd == nullptr)
        return 0;
    Timers()[CTimerKey{hWnd, nIDEvent}] =
        CTimer{nElapse < g_nMinimumElapse ? g_nMinimumElapse : nElapse, g_bManualTimers};
    return nIDEvent;
}

void HookedWindowGone(HWND hWnd)
{
    // Id 0 is the lowest, so this finds the window's first entry.
    auto it = Timers().lower_bound(CTimerKey{hWnd, 0});
    while (it != Timers().end() && it->first.hWnd == hWnd)
        it = Timers().erase(it);
}

const CCoreHooks g_hooks = {&HookedMessageBox, &HookedSetTimer, &HookedKillTimer,
                            &HookedWindowGone};

// Installed before main(), so that the table knows every timer of the program.
struct CInstall
{
    CInstall() { g_pCoreHooks = &g_hooks; }
} g_install;
} // namespace

TMessageBoxHook AfxSetMessageBoxHook(TMessageBoxHook hook)
{
    TMessageBoxHook previous = std::move(g_messageBoxHook);
    g_messageBoxHook = std::move(hook);
    return previous;
}

void AfxSetManualTimers(bool bManual)
{
    // Timers already set keep the mode stored in their entry.
    g_bManualTimers = bManual;
}

BOOL AfxFireTimer(HWND hWnd, UINT_PTR nIDEvent)
{
    if (Timers().count(CTimerKey{hWnd, nIDEvent}) == 0)
        return FALSE;
    AfxBackendTimerDue(hWnd, nIDEvent);
    return TRUE;
}

UINT AfxGetTimerElapse(HWND hWnd, UINT_PTR nIDEvent)
{
    auto it = Timers().find(CTimerKey{hWnd, nIDEvent});
    return it == Timers().end() ? 0 : it->second.nElapse;
}

// Private to the framework: the core's test seam on its message boxes and timers. Null in the
// shipped program: only the test library (tests/support/FrameworkTestHooks.cpp) installs one.
#pragma once

#include "framework/WinUser.h"

// The calls a test library takes over: every message box of the framework, and the timers set
// and killed through CWnd, with the last message of their window.
struct CCoreHooks
{
    int (*pfnMessageBox)(HWND hOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType);
    UINT_PTR (*pfnSetTimer)(HWND hWnd, UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL (*pfnKillTimer)(HWND hWnd, UINT_PTR nIDEvent);
    void (*pfnWindowGone)(HWND hWnd);
};

// Set before main() by the test library's static initialisation, never changed after.
extern const CCoreHooks* g_pCoreHooks;

// Unhooked, each is the system's call (the backend's, off Windows) and costs one test of a
// pointer more.
inline int AfxCoreMessageBox(HWND hOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    return g_pCoreHooks != nullptr
               ? g_pCoreHooks->pfnMessageBox(hOwner, lpszText, lpszCaption, nType)
               : ::MessageBox(hOwner, lpszText, lpszCaption, nType);
}

inline UINT_PTR AfxCoreSetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return g_pCoreHooks != nullptr ? g_pCoreHooks->pfnSetTimer(hWnd, nIDEvent, nElapse, lpfnTimer)
                                   : ::SetTimer(hWnd, nIDEvent, nElapse, lpfnTimer);
}

inline BOOL AfxCoreKillTimer(HWND hWnd, UINT_PTR nIDEvent)
{
    return g_pCoreHooks != nullptr ? g_pCoreHooks->pfnKillTimer(hWnd, nIDEvent)
                                   : ::KillTimer(hWnd, nIDEvent);
}

inline void AfxCoreWindowGone(HWND hWnd)
{
    if (g_pCoreHooks != nullptr)
        g_pCoreHooks->pfnWindowGone(hWnd);
}

// What the window-system backend offers the framework beyond the Win32 calls of WinUser.h.
#pragma once

#include "framework/WinUser.h"

// Connects to the window system; false, after saying why on standard error, when there is none.
BOOL AfxBackendInit(int argc, char** argv, const char* pszAppName);
void AfxBackendTerm();
// The application's message loop, until the last window closes.
int AfxBackendRun();
// A timer of the window fell due outside the system's own timers (a test's manual tick): the
// backend delivers its WM_TIMER as it would deliver a tick.
void AfxBackendTimerDue(HWND hWnd, UINT_PTR nIDEvent);

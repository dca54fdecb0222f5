// The seam between the framework's core and a window-system backend: besides the Win32 calls of
// WinUser.h (the system's on Windows, the backend's elsewhere), all that the core calls of a
// backend. The core includes no header of a backend.
#pragma once

#include "framework/WinUser.h"

// Start, loop and end of the program (AfxWinInit, CWinApp::Run, AfxWinTerm).
// Connects to the window system; false, after saying why on standard error, when there is none.
BOOL AfxBackendInit(int argc, char** argv, const char* pszAppName);
void AfxBackendTerm();
// The application's message loop, until the last window closes.
int AfxBackendRun();

// Drops the mouse buttons and keys that the window system holds for hDlg and its controls, which
// came while a handler held the thread; a close asked for with them (the caption's close button,
// Alt+F4) is kept for after the handler. Painting and the window manager are served as always.
void AfxBackendDiscardInput(HWND hDlg);

// Test seam, in the shipped backend since only the backend knows when a window may take a tick;
// nothing that ships calls it (the test library's AfxFireTimer does). A timer of the window fell
// due outside the system's own timers (a test's manual tick): the backend delivers its WM_TIMER as
// it would deliver a tick.
void AfxBackendTimerDue(HWND hWnd, UINT_PTR nIDEvent);

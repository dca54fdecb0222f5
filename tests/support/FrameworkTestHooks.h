// Test seams of the dialog framework, the same on every backend: message boxes answered without
// showing, timers that tick only on demand, and the clock that the system's pauses go through.
// Only tests and tools link them (kqframeworkhooks); the shipped program has none of this.
#pragma once

#include "framework/WinUser.h"
#include "platform/Clock.h"

#include <functional>
#include <string>

struct CMessageBoxCall
{
    HWND hOwner;
    std::string strText;
    std::string strCaption;
    UINT nType;
};

// With a hook installed, every message box of the framework (AfxMessageBox, CWinApp::DoMessageBox,
// CWnd::MessageBox) goes to it instead of the screen, and its result is the box's answer. Returns
// the hook it replaces; an empty hook shows boxes again.
typedef std::function<int(const CMessageBoxCall&)> TMessageBoxHook;
TMessageBoxHook AfxSetMessageBoxHook(TMessageBoxHook hook);

// Manual timers: CWnd::SetTimer records a timer but never ticks; AfxFireTimer sends one WM_TIMER
// to the window, as a tick would, if that timer is set. Either way the timers set through CWnd
// are known here until killed or until their window goes, from the program's start on.
void AfxSetManualTimers(bool bManual);
BOOL AfxFireTimer(HWND hWnd, UINT_PTR nIDEvent);
// The period of a set timer in milliseconds, raised to 10 as the system raises it; 0 when the
// timer is not set.
UINT AfxGetTimerElapse(HWND hWnd, UINT_PTR nIDEvent);

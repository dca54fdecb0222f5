// Seams of the Qt backend for tests: message boxes answered without showing, timer ticks on
// demand, and the widget behind a window handle.
#pragma once

#include "framework/WinUser.h"

#include <functional>
#include <string>

class QWidget;

struct CMessageBoxCall
{
    HWND hOwner;
    std::string strText;
    std::string strCaption;
    UINT nType;
};

// With a hook installed, every message box goes to it instead of the screen, and its result is
// the box's answer. Returns the hook it replaces; an empty hook shows boxes again.
typedef std::function<int(const CMessageBoxCall&)> TMessageBoxHook;
TMessageBoxHook AfxQtSetMessageBoxHook(TMessageBoxHook hook);

// Manual timers: SetTimer records a timer but never ticks; AfxQtFireTimer makes that timer fall
// due, as a tick would, if it is set: one WM_TIMER now, or once the running handler has returned.
void AfxQtSetManualTimers(bool bManual);
BOOL AfxQtFireTimer(HWND hWnd, UINT_PTR nIDEvent);
// The period of a set timer in milliseconds; 0 when the timer is not set.
UINT AfxQtGetTimerElapse(HWND hWnd, UINT_PTR nIDEvent);

QWidget* AfxQtGetWidget(HWND hWnd);
// The dialog base units (pixels per 4 horizontal, 8 vertical dialog units) of a dialog window.
bool AfxQtGetBaseUnits(HWND hDlg, int& nBaseX, int& nBaseY);

// Renders a window as it is on screen into an image file (PNG); false on failure.
bool AfxQtSaveWindowImage(HWND hWnd, const char* pszPath);

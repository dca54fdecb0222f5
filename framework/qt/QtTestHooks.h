// What only the Qt backend offers tests and tools: the widget behind a window handle, and a
// window's picture. The seams every backend has are in framework/TestHooks.h.
#pragma once

#include "framework/TestHooks.h"

class QWidget;

QWidget* AfxQtGetWidget(HWND hWnd);

// Renders a window as it is on screen into an image file (PNG); false on failure.
bool AfxQtSaveWindowImage(HWND hWnd, const char* pszPath);

// The former names of the seams, for the dialog benchmark until it uses framework/TestHooks.h.
inline TMessageBoxHook AfxQtSetMessageBoxHook(TMessageBoxHook hook)
{
    return AfxSetMessageBoxHook(std::move(hook));
}
inline void AfxQtSetManualTimers(bool bManual)
{
    AfxSetManualTimers(bManual);
}
inline BOOL AfxQtFireTimer(HWND hWnd, UINT_PTR nIDEvent)
{
    return AfxFireTimer(hWnd, nIDEvent);
}

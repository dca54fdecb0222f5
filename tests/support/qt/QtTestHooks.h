// What only the Qt backend offers tests and tools: the widget behind a window handle, and a
// window's picture. The seams every backend has are in tests/support/FrameworkTestHooks.h.
#pragma once

#include "tests/support/FrameworkTestHooks.h"

class QWidget;

QWidget* AfxQtGetWidget(HWND hWnd);

// Renders a window as it is on screen into an image file (PNG); false on failure.
bool AfxQtSaveWindowImage(HWND hWnd, const char* pszPath);

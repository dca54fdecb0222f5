// Real input for dialog tests, through the window system's own events, and the event loop they
// wait in; one implementation per backend (tests/support/<toolkit>/).
#pragma once

#include "framework/WinUser.h"

#include <functional>
#include <string>

enum EInputKey
{
    KEY_RETURN,
    KEY_KEYPAD_ENTER,
    KEY_ESCAPE,
    KEY_TAB,
    KEY_BACKTAB, // Shift+Tab
    KEY_DOWN,
    KEY_UP,
    KEY_BACKSPACE,
    KEY_SELECT_ALL, // Ctrl+A
};

// Prepares the window system for tests (before AfxWinInit): no real screen needed.
void InputDriverStart();

// A left click at the middle of a window, or at a point of its client area.
void InputClick(HWND hWnd);
void InputClickAt(HWND hWnd, int x, int y);
// Gives the window the focus unless the focus is in it already, then presses the key or types
// the text where the focus is.
void InputKey(HWND hWnd, EInputKey eKey);
void InputType(HWND hWnd, const char* pszText);
// A letter or digit key pressed with Alt held, where the focus is once it is in the window.
void InputAltKey(HWND hWnd, char cKey);
// Puts the text on the clipboard and pastes it with Ctrl+V where the focus is once it is in the
// window, at the end of its text.
void InputPaste(HWND hWnd, const char* pszText);
// The close button of the window's caption.
void InputCloseFromCaption(HWND hWnd);
// Minimises a window or shows it normally again, as the window manager does.
void InputMinimize(HWND hWnd, bool bMinimize);

// Input that comes while a handler holds the thread: queued as the window system queues it, for
// the loop to take once the handler has returned (a click, a key to the focus, a click on the
// caption's close button).
void InputQueueClick(HWND hWnd);
void InputQueueKey(EInputKey eKey);
void InputQueueClose(HWND hWnd);

// Where a top-level window lies on the screen, its frame included, and the work area of the
// monitor it is on (the screen less the desktop's panels), in screen pixels.
bool WindowPlacement(HWND hWnd, RECT& rcWindow, RECT& rcWorkArea);
// Makes the desktop keep a panel: the work area becomes the rectangle given (an empty one puts the
// whole screen back); false where this window system cannot show one.
bool SetWorkArea(const RECT& rcWorkArea);
// The whole screen of the primary monitor.
RECT ScreenRect();

// Runs the event loop for a while; runs fn from the loop as soon as it gets there.
void RunEventsFor(int nMilliseconds);
void RunSoon(std::function<void()> fn);
// Waits (a few seconds at most) until the window is the active one.
bool WaitForActive(HWND hWnd);

// The message box that is open now, as shown on screen: false if none is.
struct COpenMessageBox
{
    std::string strText;
    std::string strCaption;
    UINT nIcon;    // MB_ICON...
    UINT nButtons; // MB_OK, MB_OKCANCEL, MB_YESNO
};
bool FindOpenMessageBox(COpenMessageBox& box);
// Clicks the button of the open message box that gives nID (IDOK, IDCANCEL, IDYES, IDNO).
bool AnswerOpenMessageBox(int nID);

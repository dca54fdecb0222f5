// The input driver over Win32: mouse and key messages posted to the windows, as the system's
// input queue would deliver them, and the messages run through the dialog manager as a modal
// loop runs them. Under wine the windows need no display (the prefix's null driver).
#include "tests/support/InputDriver.h"

#include <cctype>
#include <cstring>
#include <deque>

namespace
{
std::deque<std::function<void()>>& Soon()
{
    static std::deque<std::function<void()>> s_queue;
    return s_queue;
}

bool IsDialogWindow(HWND hWnd)
{
    char szClass[16];
    return hWnd != nullptr && GetClassNameA(hWnd, szClass, sizeof szClass) > 0 &&
           lstrcmpA(szClass, "#32770") == 0;
}

// Every message waiting now, each through the dialog manager of its dialog first.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        HWND hRoot = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (IsDialogWindow(hRoot) && IsDialogMessageA(hRoot, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void CALLBACK RunSoonTick(HWND, UINT, UINT_PTR nID, DWORD)
{
    KillTimer(nullptr, nID);
    while (!Soon().empty())
    {
        std::function<void()> fn = std::move(Soon().front());
        Soon().pop_front();
        fn();
    }
}

// The focus as the keyboard moves it: in a dialog through the dialog manager (WM_NEXTDLGCTL),
// which also makes a push button that gets it the default one.
HWND FocusIn(HWND hWnd)
{
    HWND hFocus = GetFocus();
    if (hFocus == nullptr || (hFocus != hWnd && !IsChild(hWnd, hFocus)))
    {
        HWND hRoot = GetAncestor(hWnd, GA_ROOT);
        if (hRoot != hWnd && IsDialogWindow(hRoot))
            SendMessageA(hRoot, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hWnd), TRUE);
        else
            SetFocus(hWnd);
        hFocus = GetFocus();
    }
    return hFocus != nullptr ? hFocus : hWnd;
}

UINT VirtualKey(EInputKey eKey, bool& bExtended)
{
    bExtended = eKey == KEY_KEYPAD_ENTER || eKey == KEY_DOWN || eKey == KEY_UP;
    switch (eKey)
    {
    case KEY_RETURN:
    case KEY_KEYPAD_ENTER:
        return VK_RETURN;
    case KEY_ESCAPE:
        return VK_ESCAPE;
    case KEY_TAB:
    case KEY_BACKTAB:
        return VK_TAB;
    case KEY_DOWN:
        return VK_DOWN;
    case KEY_UP:
        return VK_UP;
    case KEY_BACKSPACE:
        return VK_BACK;
    default:
        return 0;
    }
}

void QueueKey(HWND hTarget, UINT nVirtualKey, bool bExtended)
{
    const UINT nScan = MapVirtualKeyA(nVirtualKey, MAPVK_VK_TO_VSC);
    const LPARAM lDown = 1 | (static_cast<LPARAM>(nScan) << 16) | (bExtended ? 1 << 24 : 0);
    const LPARAM lUp = lDown | (static_cast<LPARAM>(3) << 30);
    PostMessageA(hTarget, WM_KEYDOWN, nVirtualKey, lDown);
    PostMessageA(hTarget, WM_KEYUP, nVirtualKey, lUp);
}

void PostKey(HWND hTarget, UINT nVirtualKey, bool bExtended)
{
    QueueKey(hTarget, nVirtualKey, bExtended);
    Pump();
}

// A message box of this thread that shows now.
HWND OpenMessageBox()
{
    struct CFind
    {
        HWND hBox = nullptr;
    } find;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hWnd, LPARAM lParam) -> BOOL
        {
            // The message text is the box's static 0xFFFF.
            if (IsDialogWindow(hWnd) && IsWindowVisible(hWnd) &&
                GetDlgItem(hWnd, 0xFFFF) != nullptr)
            {
                reinterpret_cast<CFind*>(lParam)->hBox = hWnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.hBox;
}
} // namespace

void InputDriverStart() {}

void InputClick(HWND hWnd)
{
    RECT rc;
    if (!GetClientRect(hWnd, &rc))
        return;
    InputClickAt(hWnd, rc.right / 2, rc.bottom / 2);
}

void InputClickAt(HWND hWnd, int x, int y)
{
    const LPARAM lPoint = MAKELPARAM(x, y);
    PostMessageA(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, lPoint);
    PostMessageA(hWnd, WM_LBUTTONUP, 0, lPoint);
    Pump();
}

void InputKey(HWND hWnd, EInputKey eKey)
{
    HWND hTarget = FocusIn(hWnd);
    switch (eKey)
    {
    case KEY_RETURN:
        PostKey(hTarget, VK_RETURN, false);
        break;
    case KEY_KEYPAD_ENTER:
        PostKey(hTarget, VK_RETURN, true);
        break;
    case KEY_ESCAPE:
        PostKey(hTarget, VK_ESCAPE, false);
        break;
    case KEY_TAB:
        PostKey(hTarget, VK_TAB, false);
        break;
    case KEY_BACKTAB:
    {
        // Shift held while the Tab goes through: the dialog manager asks GetKeyState.
        BYTE state[256];
        GetKeyboardState(state);
        const BYTE bShift = state[VK_SHIFT];
        state[VK_SHIFT] |= 0x80;
        SetKeyboardState(state);
        PostKey(hTarget, VK_TAB, false);
        GetKeyboardState(state);
        state[VK_SHIFT] = bShift;
        SetKeyboardState(state);
        break;
    }
    case KEY_DOWN:
        PostKey(hTarget, VK_DOWN, true);
        break;
    case KEY_UP:
        PostKey(hTarget, VK_UP, true);
        break;
    case KEY_BACKSPACE:
        PostKey(hTarget, VK_BACK, false);
        break;
    case KEY_SELECT_ALL:
        // Ctrl+A arrives at an edit box as the character 1.
        PostMessageA(hTarget, WM_CHAR, 1, 1);
        Pump();
        break;
    }
}

void InputType(HWND hWnd, const char* pszText)
{
    // Typing goes where the operator clicked: into a box not yet focused, after its text.
    HWND hFocus = GetFocus();
    const bool bClickIn = hFocus == nullptr || (hFocus != hWnd && !IsChild(hWnd, hFocus));
    HWND hTarget = FocusIn(hWnd);
    if (bClickIn && (SendMessageA(hTarget, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
    {
        const int nLength = GetWindowTextLengthA(hTarget);
        SendMessageA(hTarget, EM_SETSEL, static_cast<WPARAM>(nLength), nLength);
    }
    for (const char* p = pszText; *p != '\0'; ++p)
        PostMessageA(hTarget, WM_CHAR, static_cast<unsigned char>(*p), 1);
    Pump();
}

void InputAltKey(HWND hWnd, char cKey)
{
    HWND hTarget = FocusIn(hWnd);
    const UINT nVirtualKey = static_cast<UINT>(toupper(static_cast<unsigned char>(cKey)));
    const UINT nScan = MapVirtualKeyA(nVirtualKey, MAPVK_VK_TO_VSC);
    // Alt held: the context bit of the key's data, and VK_MENU down for TranslateMessage.
    const LPARAM lDown = 1 | (static_cast<LPARAM>(nScan) << 16) | (static_cast<LPARAM>(1) << 29);
    const LPARAM lUp = lDown | (static_cast<LPARAM>(3) << 30);
    BYTE state[256];
    GetKeyboardState(state);
    const BYTE bAlt = state[VK_MENU];
    state[VK_MENU] |= 0x80;
    SetKeyboardState(state);
    PostMessageA(hTarget, WM_SYSKEYDOWN, nVirtualKey, lDown);
    PostMessageA(hTarget, WM_SYSKEYUP, nVirtualKey, lUp);
    Pump();
    GetKeyboardState(state);
    state[VK_MENU] = bAlt;
    SetKeyboardState(state);
}

void InputPaste(HWND hWnd, const char* pszText)
{
    HWND hTarget = FocusIn(hWnd);
    const int nLength = GetWindowTextLengthA(hTarget);
    SendMessageA(hTarget, EM_SETSEL, static_cast<WPARAM>(nLength), nLength);
    const size_t nBytes = strlen(pszText) + 1;
    HGLOBAL hText = GlobalAlloc(GMEM_MOVEABLE, nBytes);
    if (hText == nullptr)
        return;
    memcpy(GlobalLock(hText), pszText, nBytes);
    GlobalUnlock(hText);
    if (!OpenClipboard(hTarget))
    {
        GlobalFree(hText);
        return;
    }
    EmptyClipboard();
    if (SetClipboardData(CF_TEXT, hText) == nullptr)
        GlobalFree(hText);
    CloseClipboard();
    // Ctrl+V arrives at an edit box as the character 22.
    PostMessageA(hTarget, WM_CHAR, 0x16, 1);
    Pump();
}

void InputCloseFromCaption(HWND hWnd)
{
    PostMessageA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
}

void InputMinimize(HWND hWnd, bool bMinimize)
{
    ShowWindow(hWnd, bMinimize ? SW_MINIMIZE : SW_RESTORE);
    Pump();
}

void InputQueueClick(HWND hWnd)
{
    RECT rc;
    if (!GetClientRect(hWnd, &rc))
        return;
    const LPARAM lPoint = MAKELPARAM(rc.right / 2, rc.bottom / 2);
    PostMessageA(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, lPoint);
    PostMessageA(hWnd, WM_LBUTTONUP, 0, lPoint);
}

void InputQueueKey(EInputKey eKey)
{
    bool bExtended = false;
    const UINT nVirtualKey = VirtualKey(eKey, bExtended);
    HWND hFocus = GetFocus();
    if (nVirtualKey != 0 && hFocus != nullptr)
        QueueKey(hFocus, nVirtualKey, bExtended);
}

void InputQueueClose(HWND hWnd)
{
    // The close button is the last one of the caption, at its right end.
    RECT rc;
    if (!GetWindowRect(hWnd, &rc))
        return;
    const int nFrame = GetSystemMetrics(SM_CXFIXEDFRAME);
    const int nCaption = GetSystemMetrics(SM_CYCAPTION);
    const LPARAM lPoint =
        MAKELPARAM(rc.right - nFrame - nCaption / 2, rc.top + nFrame + nCaption / 2);
    PostMessageA(hWnd, WM_NCLBUTTONDOWN, HTCLOSE, lPoint);
    PostMessageA(hWnd, WM_NCLBUTTONUP, HTCLOSE, lPoint);
}

bool WindowPlacement(HWND hWnd, RECT& rcWindow, RECT& rcWorkArea)
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (!GetWindowRect(hWnd, &rcWindow) ||
        !GetMonitorInfoA(MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &mi))
        return false;
    rcWorkArea = mi.rcWork;
    return true;
}

bool SetWorkArea(const RECT& rcWorkArea)
{
    RECT rc = rcWorkArea;
    const bool bWhole = rc.right <= rc.left || rc.bottom <= rc.top;
    if (bWhole)
        rc = ScreenRect();
    if (!SystemParametersInfoA(SPI_SETWORKAREA, 0, &rc, 0))
        return false;
    // Wine's null display driver takes the call but keeps its monitor's work area the screen.
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    const POINT ptOrigin = {0, 0};
    if (!GetMonitorInfoA(MonitorFromPoint(ptOrigin, MONITOR_DEFAULTTOPRIMARY), &mi))
        return false;
    return bWhole || EqualRect(&mi.rcWork, &rc);
}

RECT ScreenRect()
{
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void RunEventsFor(int nMilliseconds)
{
    const DWORD dwStart = GetTickCount();
    for (;;)
    {
        Pump();
        const DWORD dwPassed = GetTickCount() - dwStart;
        if (dwPassed >= static_cast<DWORD>(nMilliseconds))
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(nMilliseconds) - dwPassed,
                                  QS_ALLINPUT);
    }
}

void RunSoon(std::function<void()> fn)
{
    Soon().push_back(std::move(fn));
    // A thread timer: any message loop of this thread, a modal one too, runs it.
    SetTimer(nullptr, 0, 0, &RunSoonTick);
}

bool WaitForActive(HWND hWnd)
{
    // A modal loop shows a dialog without WS_VISIBLE once it is idle; a test that runs from
    // inside the loop would keep it from getting there.
    if (!IsWindowVisible(hWnd))
        ShowWindow(hWnd, SW_SHOWNORMAL);
    const DWORD dwStart = GetTickCount();
    while (GetActiveWindow() != hWnd && GetTickCount() - dwStart < 3000)
        RunEventsFor(10);
    return GetActiveWindow() == hWnd;
}

bool FindOpenMessageBox(COpenMessageBox& box)
{
    HWND hBox = OpenMessageBox();
    if (hBox == nullptr)
        return false;
    char szText[1024] = "";
    GetDlgItemTextA(hBox, 0xFFFF, szText, sizeof szText);
    box.strText = szText;
    GetWindowTextA(hBox, szText, sizeof szText);
    box.strCaption = szText;

    // The box shows one of the system's shared icons.
    box.nIcon = 0;
    HICON hShown = nullptr;
    for (HWND hChild = GetWindow(hBox, GW_CHILD); hChild != nullptr && hShown == nullptr;
         hChild = GetWindow(hChild, GW_HWNDNEXT))
        hShown = reinterpret_cast<HICON>(SendMessageA(hChild, STM_GETICON, 0, 0));
    const struct
    {
        LPCSTR pszIcon;
        UINT nIcon;
    } icons[] = {{IDI_HAND, MB_ICONHAND},
                 {IDI_QUESTION, MB_ICONQUESTION},
                 {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                 {IDI_ASTERISK, MB_ICONASTERISK}};
    for (const auto& icon : icons)
        if (hShown != nullptr && LoadIconA(nullptr, icon.pszIcon) == hShown)
            box.nIcon = icon.nIcon;

    auto has = [hBox](int nID) { return GetDlgItem(hBox, nID) != nullptr; };
    const bool bOk = has(IDOK), bCancel = has(IDCANCEL), bYes = has(IDYES), bNo = has(IDNO);
    box.nButtons = bOk && !bCancel && !bYes && !bNo  ? MB_OK
                   : bOk && bCancel && !bYes && !bNo ? MB_OKCANCEL
                   : !bOk && !bCancel && bYes && bNo ? MB_YESNO
                                                     : ~0u;
    return true;
}

bool AnswerOpenMessageBox(int nID)
{
    HWND hBox = OpenMessageBox();
    HWND hButton = hBox != nullptr ? GetDlgItem(hBox, nID) : nullptr;
    if (hButton == nullptr)
        return false;
    InputClick(hButton);
    return true;
}

// The Win32 backend: the system's own dialog manager, controls, timers and message boxes; the
// core's dialog procedure routes through the message maps and leaves the default to the system.
#include "framework/Backend.h"
#include "framework/WinApp.h"
#include "framework/win32/private/Win32Layout.h"

#include <unordered_map>
#include <vector>

namespace
{
HHOOK g_hCbtHook = nullptr;

// A dialog window being watched: its own window procedure, and the fonts made for it.
struct CWatched
{
    WNDPROC pfnSaved = nullptr;
    CFittedFonts fonts;
};

std::unordered_map<HWND, CWatched>& Watched()
{
    static std::unordered_map<HWND, CWatched> s_map;
    return s_map;
}

// Dialogs of this program have their dialog procedure here; a message box's is the system's.
bool IsOurDialog(HWND hWnd)
{
    const LONG_PTR pfnDialog = GetWindowLongPtrA(hWnd, DWLP_DLGPROC);
    HMODULE hModule = nullptr;
    return pfnDialog != 0 &&
           GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(pfnDialog), &hModule) &&
           hModule == GetModuleHandleA(nullptr);
}

// As the system's DS_CENTER and the class library's CenterWindow: over the owner, or without one
// on the work area of the monitor the dialog opens on, and kept inside that work area.
void CentreDialog(HWND hDlg)
{
    RECT rcDlg;
    if (!GetWindowRect(hDlg, &rcDlg))
        return;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoA(MonitorFromWindow(hDlg, MONITOR_DEFAULTTONEAREST), &mi))
        return;
    const RECT rcArea = mi.rcWork;
    RECT rcCentre = rcArea;
    HWND hOwner = GetWindow(hDlg, GW_OWNER);
    if (hOwner != nullptr && IsWindowVisible(hOwner) && !IsIconic(hOwner))
        GetWindowRect(hOwner, &rcCentre);
    const LONG cx = rcDlg.right - rcDlg.left, cy = rcDlg.bottom - rcDlg.top;
    LONG x = (rcCentre.left + rcCentre.right) / 2 - cx / 2;
    LONG y = (rcCentre.top + rcCentre.bottom) / 2 - cy / 2;
    if (x + cx > rcArea.right)
        x = rcArea.right - cx;
    if (y + cy > rcArea.bottom)
        y = rcArea.bottom - cy;
    if (x < rcArea.left)
        x = rcArea.left;
    if (y < rcArea.top)
        y = rcArea.top;
    SetWindowPos(hDlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Passes every message on; once WM_INITDIALOG is through (the controls exist and have their
// font), makes the controls show whole and centres the dialog before it shows.
LRESULT CALLBACK WatchProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    auto it = Watched().find(hWnd);
    if (it == Watched().end())
        return DefWindowProcA(hWnd, nMessage, wParam, lParam);
    const WNDPROC pfnSaved = it->second.pfnSaved;
    const LRESULT lResult = CallWindowProcA(pfnSaved, hWnd, nMessage, wParam, lParam);
    // The handler may have created windows meanwhile: look the entry up again.
    it = Watched().find(hWnd);
    if (it == Watched().end())
        return lResult;
    if (nMessage == WM_INITDIALOG && IsOurDialog(hWnd))
    {
        AfxWin32FitControls(hWnd, it->second.fonts);
        CentreDialog(hWnd);
    }
    if (nMessage == WM_NCDESTROY)
    {
        if (GetWindowLongPtrA(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WatchProc))
            SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnSaved));
        Watched().erase(it);
    }
    return lResult;
}

const char g_szNumberProc[] = "Chipwright.NumberProc";

// The system's ES_NUMBER box refuses typed non-digits but takes them pasted, and the code box's
// "%d" would then read a pasted "1a2" as 1: a paste with anything but digits is refused whole.
LRESULT CALLBACK NumberEditProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC pfnSaved = reinterpret_cast<WNDPROC>(GetPropA(hWnd, g_szNumberProc));
    if (pfnSaved == nullptr)
        return DefWindowProcA(hWnd, nMessage, wParam, lParam);
    if (nMessage == WM_PASTE && (GetWindowLongPtrA(hWnd, GWL_STYLE) & ES_NUMBER) &&
        !(GetWindowLongPtrA(hWnd, GWL_STYLE) & ES_READONLY) && OpenClipboard(hWnd))
    {
        bool bDigits = true;
        if (HANDLE hText = GetClipboardData(CF_TEXT))
        {
            if (const char* pszText = static_cast<const char*>(GlobalLock(hText)))
            {
                for (const char* p = pszText; *p != '\0'; ++p)
                    bDigits = bDigits && *p >= '0' && *p <= '9';
                GlobalUnlock(hText);
            }
        }
        CloseClipboard();
        if (!bDigits)
        {
            MessageBeep(MB_OK);
            return 0;
        }
    }
    if (nMessage == WM_NCDESTROY)
    {
        RemovePropA(hWnd, g_szNumberProc);
        if (GetWindowLongPtrA(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&NumberEditProc))
            SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnSaved));
    }
    return CallWindowProcA(pfnSaved, hWnd, nMessage, wParam, lParam);
}

void WatchNumberEdit(HWND hWnd, const CREATESTRUCTA& cs)
{
    char szClass[16];
    if (!(cs.style & ES_NUMBER) || GetClassNameA(hWnd, szClass, sizeof szClass) <= 0 ||
        lstrcmpiA(szClass, "Edit") != 0)
        return;
    SetPropA(hWnd, g_szNumberProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(hWnd, GWLP_WNDPROC)));
    SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NumberEditProc));
}

bool IsDialogClass(HWND hWnd)
{
    char szClass[16];
    return GetClassNameA(hWnd, szClass, sizeof szClass) > 0 && lstrcmpA(szClass, "#32770") == 0;
}

// Every window of this thread passes here as it is created, before its first message.
LRESULT CALLBACK CbtHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND)
    {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        AfxWin32NoteCreated(hWnd, *reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs);
        WatchNumberEdit(hWnd, *reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs);
        if (IsDialogClass(hWnd))
        {
            Watched()[hWnd].pfnSaved =
                reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
            SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchProc));
        }
    }
    return CallNextHookEx(g_hCbtHook, nCode, wParam, lParam);
}
} // namespace

BOOL AfxBackendInit(int, char**, const char*)
{
    // The month calendar is registered by this call with common controls 6.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES | ICC_DATE_CLASSES};
    if (!InitCommonControlsEx(&icc))
    {
        MessageBoxA(nullptr, "The common controls could not be loaded.", AfxGetAppName(),
                    MB_OK | MB_ICONERROR);
        return FALSE;
    }
    g_hCbtHook = SetWindowsHookExA(WH_CBT, &CbtHook, nullptr, GetCurrentThreadId());
    return TRUE;
}

void AfxBackendTimerDue(HWND hWnd, UINT_PTR nIDEvent)
{
    ::SendMessage(hWnd, WM_TIMER, nIDEvent, 0);
}

void AfxBackendTerm()
{
    if (g_hCbtHook != nullptr)
        UnhookWindowsHookEx(g_hCbtHook);
    g_hCbtHook = nullptr;
}

namespace
{
// Takes the messages of one window in [nFirst, nLast] out of the queue; true if one of them asked
// for the window to close.
bool DropMessages(HWND hWnd, UINT nFirst, UINT nLast)
{
    bool bClose = false;
    MSG msg;
    while (PeekMessageA(&msg, hWnd, nFirst, nLast, PM_REMOVE | PM_NOYIELD))
    {
        if (msg.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if ((msg.message == WM_NCLBUTTONDOWN || msg.message == WM_NCLBUTTONUP) &&
            msg.wParam == HTCLOSE)
            bClose = true;
        if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4)
            bClose = true;
    }
    return bClose;
}

BOOL CALLBACK CollectChild(HWND hWnd, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}
} // namespace

void AfxBackendDiscardInput(HWND hDlg)
{
    std::vector<HWND> windows{hDlg};
    EnumChildWindows(hDlg, &CollectChild, reinterpret_cast<LPARAM>(&windows));
    bool bClose = false;
    for (HWND hWnd : windows)
    {
        bClose = DropMessages(hWnd, WM_KEYFIRST, WM_KEYLAST) || bClose;
        bClose = DropMessages(hWnd, WM_MOUSEFIRST, WM_MOUSELAST) || bClose;
        bClose = DropMessages(hWnd, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK) || bClose;
    }
    // As the caption's button would: a system command, after what is queued already.
    if (bClose)
        PostMessageA(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
}

int AfxBackendRun()
{
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
